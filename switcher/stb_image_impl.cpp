// The one translation unit with stb_image's implementation: PNG only, no
// file I/O (the pictures are decoded from memory).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG

// stb_image 2.27 takes the two distance codes deflate reserves (30 and 31) as
// a distance of zero and copies output bytes that were never written. Every
// buffer it allocates, and every part a resize adds, starts zeroed, so a
// corrupt picture decodes to the same pixels each time (and the same as the
// direct path's) instead of to whatever the memory held.
#include <cstdlib>
#include <cstring>

namespace {

void* zeroedRealloc(void* p, size_t oldSize, size_t newSize) {
  void* grown = std::realloc(p, newSize);
  if (grown != nullptr && newSize > oldSize) std::memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
  return grown;
}

}  // namespace

#define STBI_MALLOC(size) std::calloc(1, (size))
#define STBI_REALLOC_SIZED(p, oldSize, newSize) zeroedRealloc((p), (oldSize), (newSize))
#define STBI_FREE(p) std::free(p)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
