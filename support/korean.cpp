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
    static constexpr Ending kDigits[10] = {Ending::kConsonant, Ending::kRieul, Ending::kVowel,     Ending::kConsonant,
                                           Ending::kVowel,     Ending::kVowel, Ending::kConsonant, Ending::kRieul,
                                           Ending::kRieul,     Ending::kVowel};
    return kDigits[r - '0'];
  }
  return Ending::kUnknown;
}

bool isLatin(char32_t r) { return (r >= 'A' && r <= 'Z') || (r >= 'a' && r <= 'z'); }
bool isLatinVowel(char32_t r) { return std::u32string_view(U"aeiouAEIOU").find(r) != std::u32string_view::npos; }

// A Latin word by how it is read in Korean: a word in capitals by its letters'
// names (USB 유에스비, HDMI 에이치디엠아이, L 엘, M 엠, N 엔, R 알), any other word
// by its last sounds (Headset 헤드셋, Realtek 리얼텍, Microphone 마이크로폰,
// Speakers 스피커스, Channel 채널, Console 콘솔).
Ending latinEnding(std::u32string_view word) {
  bool capitals = true;
  for (char32_t r : word) capitals = capitals && r >= 'A' && r <= 'Z';
  char32_t last = word.back() | 0x20;
  if (capitals) {
    if (last == 'l' || last == 'r') return Ending::kRieul;
    return last == 'm' || last == 'n' ? Ending::kConsonant : Ending::kVowel;
  }
  // A silent e after l, m or n: Console 콘솔, Game 게임, Phone 폰.
  if (last == 'e' && word.size() > 1 &&
      std::u32string_view(U"lmnLMN").find(word[word.size() - 2]) != std::u32string_view::npos) {
    word.remove_suffix(1);
    last = word.back() | 0x20;
  }
  if (last == 'l') return Ending::kRieul;
  if (last == 'm' || last == 'n' || (last == 'g' && word.size() > 1 && (word[word.size() - 2] | 0x20) == 'n')) {
    return Ending::kConsonant;
  }
  if ((last == 'k' || last == 't' || last == 'p') && word.size() > 1 && isLatinVowel(word[word.size() - 2])) {
    return Ending::kConsonant;
  }
  return Ending::kVowel;
}

// How the last sound of a word is read, past trailing spaces and parenthesised
// groups.
Ending endingOfWord(std::string_view word) {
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
      if (!isLatin(r)) return endingOf(r);
      size_t begin = end - 1;
      while (begin > 0 && isLatin(runes[begin - 1])) --begin;
      return latinEnding(std::u32string_view(runes).substr(begin, end - begin));
    }
    --end;
  }
  return Ending::kUnknown;
}

}  // namespace

std::string_view particleFor(std::string_view word, Particle particle) {
  const Ending ending = endingOfWord(word);
  const bool consonant = ending == Ending::kConsonant || ending == Ending::kRieul;
  switch (particle) {
    case Particle::kWaGwa: return ending == Ending::kUnknown ? "과(와)" : consonant ? "과" : "와";
    case Particle::kIGa: return ending == Ending::kUnknown ? "이(가)" : consonant ? "이" : "가";
    case Particle::kEulReul: return ending == Ending::kUnknown ? "을(를)" : consonant ? "을" : "를";
    case Particle::kEunNeun: return ending == Ending::kUnknown ? "은(는)" : consonant ? "은" : "는";
    case Particle::kEuroRo: return ending == Ending::kUnknown ? "(으)로" : ending == Ending::kConsonant ? "으로" : "로";
  }
  return {};
}

std::string withParticle(std::string_view word, Particle particle) {
  std::string out(word);
  out += particleFor(word, particle);
  return out;
}

}  // namespace tonvari
