#include "support/korean.h"

#include "support/utf.h"

namespace tonvari {
namespace {

// How the last sound of a word is read: no final consonant, a final ㄹ, another
// final consonant, or not known.
enum class Ending { kVowel, kRieul, kConsonant, kUnknown };

Ending endingOf(char32_t r) {
  if (r >= 0xAC00 && r <= 0xD7A3) {
    const int final = static_cast<int>((r - 0xAC00) % 28);
    if (final == 0) return Ending::kVowel;
    return final == 8 ? Ending::kRieul : Ending::kConsonant;
  }
  if (r >= '0' && r <= '9') {
    // 영 일 이 삼 사 오 육 칠 팔 구
    static constexpr Ending kDigits[10] = {Ending::kConsonant, Ending::kRieul, Ending::kVowel, Ending::kConsonant,
                                           Ending::kVowel,     Ending::kVowel, Ending::kConsonant, Ending::kRieul,
                                           Ending::kRieul,     Ending::kVowel};
    return kDigits[r - '0'];
  }
  if ((r >= 'A' && r <= 'Z') || (r >= 'a' && r <= 'z')) {
    switch (r | 0x20) {
      case 'l':  // 엘
      case 'r':  // 알
        return Ending::kRieul;
      case 'm':  // 엠
      case 'n':  // 엔
        return Ending::kConsonant;
      default:
        return Ending::kVowel;
    }
  }
  return Ending::kUnknown;
}

// The last rune that is read, past trailing spaces and parenthesised groups.
char32_t lastReadRune(std::string_view word) {
  std::u32string runes;
  for (size_t pos = 0; pos < word.size();) runes.push_back(decodeRune(word, pos));
  size_t end = runes.size();
  int depth = 0;
  while (end > 0) {
    const char32_t r = runes[end - 1];
    if (r == ')') {
      ++depth;
    } else if (r == '(' && depth > 0) {
      --depth;
    } else if (depth == 0 && !isSpace(r)) {
      return r;
    }
    --end;
  }
  return 0;
}

}  // namespace

std::string_view particleFor(std::string_view word, Particle particle) {
  const Ending ending = endingOf(lastReadRune(word));
  const bool consonant = ending == Ending::kConsonant || ending == Ending::kRieul;
  switch (particle) {
    case Particle::kWaGwa:
      return ending == Ending::kUnknown ? "과(와)" : consonant ? "과" : "와";
    case Particle::kIGa:
      return ending == Ending::kUnknown ? "이(가)" : consonant ? "이" : "가";
    case Particle::kEulReul:
      return ending == Ending::kUnknown ? "을(를)" : consonant ? "을" : "를";
    case Particle::kEunNeun:
      return ending == Ending::kUnknown ? "은(는)" : consonant ? "은" : "는";
    case Particle::kEuroRo:
      return ending == Ending::kUnknown ? "(으)로" : ending == Ending::kConsonant ? "으로" : "로";
  }
  return {};
}

std::string withParticle(std::string_view word, Particle particle) {
  std::string out(word);
  out += particleFor(word, particle);
  return out;
}

}  // namespace tonvari
