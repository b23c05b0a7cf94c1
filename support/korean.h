#pragma once
// Korean particles after a name that is filled in at run time. Which form a
// particle takes depends on how the name's last syllable is read: "헤드셋과",
// "USB 스피커와". Texts never write a particle right after a placeholder; they
// join the name and its particle with withParticle.

#include <string>
#include <string_view>

namespace tonvari {

enum class Particle {
  kWaGwa,    // 과 after a final consonant, else 와
  kIGa,      // 이 / 가
  kEulReul,  // 을 / 를
  kEunNeun,  // 은 / 는
  kEuroRo,   // 으로 / 로 (a final ㄹ takes 로)
};

// The particle's form for `word`. The word is read by its last syllable: a
// Hangul syllable by its final consonant, a digit and a Latin letter as they are
// read aloud in Korean (1 일, 3 삼, L 엘, M 엠 ...), and a closing parenthesis
// group is skipped ("헤드셋 (G435)" reads as 헤드셋). A word that ends in
// anything else gets both forms, the usual written fallback: "을(를)".
std::string_view particleFor(std::string_view word, Particle particle);

// `word` followed by its particle: withParticle("헤드셋", Particle::kWaGwa) is "헤드셋과".
std::string withParticle(std::string_view word, Particle particle);

}  // namespace tonvari
