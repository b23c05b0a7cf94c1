// A libFuzzer target over everything the program decodes from outside text:
// JSON, the configuration, rule files, seat descriptions, the store engine's
// reply lines, store names and Base64 of downloaded files, and the formatter
// and quoting of such text. Each input must decode or fail cleanly, what
// decodes must write back and decode again to the same text, and JSON's two
// lexers must agree. The theme pictures' PNG path is held to stb's decoder:
// what it decodes, stb decodes to the same pixels. Each decoder reads each
// input once.
//   tools/fuzz/run.sh [seconds]
#include <stdlib.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/machine_override.h"
#include "core/storage.h"
#include "platform/sim/seat.h"
#include "platform/system.h"
#include "store/engine_protocol.h"
#include "store/install.h"
#include "store/store_names.h"
#include "support/base64.h"
#include "support/format.h"
#include "support/json.h"
#include "support/paths.h"
#include "support/utf.h"
#include "switcher/png_direct.h"

#include <stb/stb_image.h>

using namespace tonvari;

// The settings folder the rule and store paths are made of is fixed, so that
// what the decoders compare an input with is the same wherever the binary
// lies and runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TONVARI_SETTINGS_DIR", "/tonvari-fuzz/Settings", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The whole text as JSON, once, with the quick lexer (json::parse).
  static const json::Shape whole{.whole = true};
  const Result<json::Value> quick = json::parse(text, whole);
  if (quick.ok()) {
    const std::string compact = json::writeCompact(*quick);
    Result<json::Value> again = json::parse(compact);
    if (!again.ok() || json::writeCompact(*again) != compact) std::abort();
    (void)json::writeIndented(*quick);
  }
  // The quick lexer and nlohmann's must agree on every text: the same value,
  // or the same error.
  Result<json::Value> full = json::parseWithFullLexer(text, whole);
  if (quick.ok() != full.ok()) std::abort();
  if (quick.ok() && json::writeCompact(*quick) != json::writeCompact(*full)) std::abort();
  if (!quick.ok() && quick.error().text() != full.error().text()) std::abort();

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
  Result<store::EditorEngineReply> reply = store::decodeEditorReply(text);
  if (reply.ok() && isValidUtf8(text) && !quick.ok()) std::abort();
  if (reply.ok()) (void)store::editorReplyDetail(*reply);

  // A store name that passes can only name a file inside the rule folder.
  Result<store::StoreName> name = store::checkStoreName(text);
  if (name.ok() && !name->shared) {
    const std::string& f = name->fileName;
    if (f.empty() || f.size() > store::kMaxStoreFileNameBytes ||
        f.find_first_of(std::string("/\\:\0", 4)) != std::string::npos || f == "." || f == ".." ||
        !toLower(f).ends_with(".json") || !isValidUtf8(f)) {
      std::abort();
    }
  }
  // A downloaded set from the input: lines of "name<TAB>content", the
  // content sent as Base64 with its digest, or (a leading '!') the line's
  // text as the Base64. A set that passes names each file once (case
  // folded), by a name that passes alone, with the bytes that were sent.
  {
    std::vector<store::EditorSettingFile> files;
    size_t start = 0;
    while (start < text.size() && files.size() < 8) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view lineText = text.substr(start, end - start);
      const size_t tab = lineText.find('\t');
      const std::string name(lineText.substr(0, tab));
      const std::string content = tab == std::string_view::npos ? "" : std::string(lineText.substr(tab + 1));
      store::EditorSettingFile f = store::submissionFile(name, content);
      if (!content.empty() && content[0] == '!') {
        // The Base64 as the line has it; its digest that of what it decodes
        // to, in lower case after "!~" (either case is accepted).
        const bool lower = content.size() > 1 && content[1] == '~';
        f.contentBase64 = content.substr(lower ? 2 : 1);
        std::optional<std::string> raw = base64Decode(f.contentBase64, 4 * 1024 * 1024);
        f.sha256 = raw ? store::hexUpper(platform::sha256(*raw)) : f.contentBase64;
        if (lower) f.sha256 = toLower(f.sha256);
        f.encodedHere = false;
      }
      files.push_back(std::move(f));
      start = end + 1;
    }
    Result<std::vector<store::CheckedStoreFile>> checked = store::checkStoreFiles(files, "", std::nullopt);
    // The same set with this seat's own rule among the names: it passes or
    // fails alike, and the own rule goes in with the local placement.
    SwitcherPlacement placement;
    placement.Position = "custom";
    placement.X = 40;
    placement.Y = -60;
    placement.Locked = true;
    const std::string ownPath = joinPath(core::machineOverridesDir(), "PC-07.json");
    Result<std::vector<store::CheckedStoreFile>> withOwn = store::checkStoreFiles(files, ownPath, placement);
    if (checked.ok() != withOwn.ok()) std::abort();
    if (withOwn.ok()) {
      for (const store::CheckedStoreFile& c : *withOwn) {
        if (!equalFold(c.target, ownPath)) continue;
        MachineOverride own;
        if (decodeMachineOverride(c.content, own) || own.Placement != placement) std::abort();
      }
    }
    if (checked.ok()) {
      if (checked->size() != files.size()) std::abort();
      std::vector<std::string> folded;
      for (size_t i = 0; i < checked->size(); i++) {
        const store::CheckedStoreFile& c = (*checked)[i];
        if (!store::checkStoreName(c.name).ok() || c.content.size() > 2 * 1024 * 1024) std::abort();
        if (base64Decode(files[i].contentBase64, 4 * 1024 * 1024) != c.content) std::abort();
        const std::string key = toLower(c.name);
        for (const std::string& k : folded) {
          if (k == key) std::abort();
        }
        folded.push_back(key);
      }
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

  if (std::optional<switcher::BgraPicture> png = switcher::decodeRgbaPngDirect(text)) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (rgba == nullptr || w != png->width || h != png->height) std::abort();
    const std::optional<std::pair<int32_t, int32_t>> dims = switcher::pngDimensions(text);
    if (!dims || dims->first != w || dims->second != h) std::abort();
    for (size_t i = 0; i < png->pixels.size(); i += 4) {
      if (png->pixels[i] != rgba[i + 2] || png->pixels[i + 1] != rgba[i + 1] || png->pixels[i + 2] != rgba[i] ||
          png->pixels[i + 3] != rgba[i + 3]) {
        std::abort();
      }
    }
    stbi_image_free(rgba);
  }

  (void)quote(text);
  (void)format(text, "a", 1, true, Error("e"));
  (void)toLower(text);
  (void)utf16ToUtf8(utf8ToUtf16(text));
  return 0;
}
