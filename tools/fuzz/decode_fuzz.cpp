// A libFuzzer target over everything the program decodes from outside text:
// JSON, the configuration, rule files, seat descriptions, the store engine's
// reply lines, store names and Base64 of downloaded files, and the formatter
// and quoting of such text. Each input must decode or fail cleanly, and what
// decodes must write back and decode again to the same text.
//   tools/fuzz/run.sh [seconds]
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/machine_override.h"
#include "platform/sim/seat.h"
#include "store/engine_protocol.h"
#include "store/store_names.h"
#include "support/base64.h"
#include "support/format.h"
#include "support/json.h"
#include "support/utf.h"

using namespace tonvari;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Result<json::Value> v = json::parse(text);
  if (v.ok()) {
    const std::string compact = json::writeCompact(*v);
    Result<json::Value> again = json::parse(compact);
    if (!again.ok() || json::writeCompact(*again) != compact) std::abort();
    (void)json::writeIndented(*v);
  }

  Config config = defaultConfig();
  if (!decodeConfig(text, config)) {
    Result<std::string> written = encodeConfigIndented(normalizeConfig(config));
    if (!written.ok()) std::abort();
    Config back = defaultConfig();
    if (decodeConfig(*written, back)) std::abort();
    Result<std::string> rewritten = encodeConfigIndented(normalizeConfig(back));
    if (!rewritten.ok() || *rewritten != *written) std::abort();
    (void)validateVolumeSettings(config.Volume);
  }

  MachineOverride rule;
  if (!decodeMachineOverride(text, rule)) (void)encodeMachineOverrideIndented(rule);
  (void)validateTargetValues("seat", {std::string(text)});
  (void)validateTargetValues("ip", {std::string(text)});
  (void)validateTargetValues("resolution", {std::string(text)});

  (void)sim::parseSeatDescription(text);

  // A reply line the reader takes is JSON (it is only stricter: no byte
  // order mark, text that is no UTF-8 replaced).
  Result<store::editorEngineReply> reply = store::decodeEditorReply(text);
  if (reply.ok() && isValidUtf8(text) && !json::parse(text).ok()) std::abort();
  if (reply.ok()) (void)store::editorReplyDetail(*reply);

  // A store name that passes can only name a file inside the rule folder.
  Result<store::storeName> name = store::checkStoreName(text);
  if (name.ok() && !name->shared) {
    const std::string& f = name->fileName;
    if (f.empty() || f.size() > store::kMaxStoreFileNameBytes || f.find_first_of(std::string("/\\:\0", 4)) != std::string::npos ||
        f.find("..") != std::string::npos || !toLower(f).ends_with(".json") || !isValidUtf8(f)) {
      std::abort();
    }
  }
  // Base64 that decodes is the canonical text of its bytes, line breaks aside.
  if (std::optional<std::string> bytes = base64Decode(text, 4096)) {
    std::string plain;
    for (const char c : text) {
      if (c != '\r' && c != '\n') plain.push_back(c);
    }
    if (base64Encode(*bytes) != plain || bytes->size() > 4096) std::abort();
  }

  (void)quote(text);
  (void)format(text, "a", 1, true, Error("e"));
  (void)toLower(text);
  (void)utf16ToUtf8(utf8ToUtf16(text));
  return 0;
}
