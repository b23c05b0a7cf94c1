/*
 * Checks a table of words against the text that withParticle must build from them. Rows run from
 * Hangul endings through digits, Latin words and skipped groups to words with no readable ending,
 * so each branch is pinned by a literal result.
 */
#include "support/korean.h"

#include <gtest/gtest.h>

namespace tonvari {
namespace {

// One row: `expected` is the whole joined text, so a change to the word itself fails as well as a
// wrong particle.
struct ParticleCase {
  const char* word;
  Particle particle;
  const char* expected;
};

// For "PC 3" the digit reads 삼, a final consonant, giving 으로, while 7 reads 칠, whose ㄹ gives 로.
// "HDMI 10" is decided by its last digit alone, 영. Nested parentheses are counted by depth, so
// "(Realtek(R) Audio)" is skipped whole and 커 decides.
TEST(KoreanTest, ParticleFollowsTheLastSyllable) {
  const ParticleCase cases[] = {
      // Mode labels: all four end in a vowel but 헤드셋.
      {"USB 스피커", Particle::kWaGwa, "USB 스피커와"},
      {"일반 스피커", Particle::kIGa, "일반 스피커가"},
      {"헤드셋", Particle::kWaGwa, "헤드셋과"},
      {"헤드셋", Particle::kIGa, "헤드셋이"},
      {"이어셋", Particle::kEulReul, "이어셋을"},
      {"이어셋", Particle::kEunNeun, "이어셋은"},
      {"스피커", Particle::kEulReul, "스피커를"},
      {"스피커", Particle::kEunNeun, "스피커는"},
      // 으로/로: a final ㄹ takes 로, like a vowel.
      {"헤드셋", Particle::kEuroRo, "헤드셋으로"},
      {"스피커", Particle::kEuroRo, "스피커로"},
      {"파일", Particle::kEuroRo, "파일로"},
      {"파일", Particle::kIGa, "파일이"},
      // Digits and Latin letters as read aloud; parenthesised groups are skipped.
      {"PC 3", Particle::kEuroRo, "PC 3으로"},
      {"PC 7", Particle::kEuroRo, "PC 7로"},
      {"PC 2", Particle::kIGa, "PC 2가"},
      {"HDMI", Particle::kWaGwa, "HDMI와"},
      {"HDMI 10", Particle::kWaGwa, "HDMI 10과"},
      {"Realtek Audio", Particle::kEulReul, "Realtek Audio를"},
      {"Stream", Particle::kIGa, "Stream이"},
      {"USB Speaker", Particle::kEuroRo, "USB Speaker로"},
      {"PC", Particle::kIGa, "PC가"},
      {"Headset", Particle::kEuroRo, "Headset으로"},
      {"Realtek", Particle::kWaGwa, "Realtek과"},
      {"Microphone", Particle::kIGa, "Microphone이"},
      {"Gaming", Particle::kEulReul, "Gaming을"},
      {"Speakers", Particle::kEuroRo, "Speakers로"},
      {"Channel", Particle::kEuroRo, "Channel로"},
      {"Console", Particle::kEuroRo, "Console로"},
      {"Game", Particle::kEulReul, "Game을"},
      {"Device", Particle::kEulReul, "Device를"},
      {"URL", Particle::kEuroRo, "URL로"},
      {"헤드셋 (G435 Wireless)", Particle::kWaGwa, "헤드셋 (G435 Wireless)과"},
      {"스피커 (Realtek(R) Audio)", Particle::kIGa, "스피커 (Realtek(R) Audio)가"},
      // Nothing readable at the end: both forms.
      {"", Particle::kEulReul, "을(를)"},
      {"#", Particle::kEuroRo, "#(으)로"},
      {"(G435)", Particle::kIGa, "(G435)이(가)"},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed word tells which row
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(withParticle(c.word, c.particle), c.expected) << c.word;
  }
}

}  // namespace
}  // namespace tonvari
