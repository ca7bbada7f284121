// What the game asks to hear, fed to the mixer as the window feeds it: a
// call from where its animal stands, the music toggle as a ramp.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frontend/asset_names.h"
#include "frontend/audio_mixer.h"
#include "frontend/game_sound.h"
#include "frontend/scene_scan.h"
#include "platform/core/engine.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"

using namespace farm;

namespace {

// Energy of each channel over `frames`.
struct Energy {
  double left = 0, right = 0;
};
Energy energyOf(AudioMixer& m, int frames) {
  std::vector<float> buf(2 * static_cast<size_t>(frames));
  m.mix(buf.data(), frames);
  Energy e;
  for (int i = 0; i < frames; ++i) {
    e.left += buf[2 * static_cast<size_t>(i)] * buf[2 * static_cast<size_t>(i)];
    e.right += buf[2 * static_cast<size_t>(i) + 1] * buf[2 * static_cast<size_t>(i) + 1];
  }
  return e;
}

// A camera at the origin looking along +Z (its right hand along +X).
struct Farmyard {
  Engine e;
  AudioMixer mixer;
  AssetNameCheck names;
  GameSound sound{mixer, names};
  SceneScan scan;
  Farmyard() {
    registerPlatformTypes();
    e.createObject("camera").add<Camera>();
    sound.listen(e);
  }
  AudioSource& source(const char* name, Vec3 at) {
    Object& o = e.createObject(name);
    o.setPosition(at);
    return o.add<AudioSource>();
  }
  void frame() {
    scan.collect(e);
    sound.update(e, scan, 1.0f / 60);
  }
};

}  // namespace

TEST(GameSound, ACallSoundsFromWhereItsAnimalStands) {
  struct Case {
    const char* where;
    Vec3 at;
    double rightOverLeft;  // at least (or, below 1, at most) this ratio of energies
  };
  const Case cases[] = {
      {"to the right", {6, 0, 0}, 3.0},
      {"to the left", {-6, 0, 0}, 1 / 3.0},
  };
  for (const Case& c : cases) {
    Farmyard y;
    AudioSource& cow = y.source("cow", c.at);
    y.frame();
    cow.playOneShot("cow_moo");
    y.frame();
    const Energy e = energyOf(y.mixer, 44100);
    ASSERT_GT(e.left + e.right, 0) << c.where;
    if (c.rightOverLeft > 1) EXPECT_GT(e.right, e.left * c.rightOverLeft) << c.where;
    else EXPECT_LT(e.right, e.left * c.rightOverLeft) << c.where;
  }
  // The same call from across the field is far quieter than from close by.
  Farmyard nearYard, farYard;
  AudioSource& close = nearYard.source("cow", {0, 0, 4});
  AudioSource& far = farYard.source("cow", {0, 0, 80});
  nearYard.frame();
  farYard.frame();
  close.playOneShot("cow_moo");
  far.playOneShot("cow_moo");
  nearYard.frame();
  farYard.frame();
  const Energy n = energyOf(nearYard.mixer, 44100), f = energyOf(farYard.mixer, 44100);
  EXPECT_GT(n.left, f.left * 8) << "at least 9 dB down across the field";
}

TEST(GameSound, TheMusicToggleRampsTheLoopInsteadOfStoppingIt) {
  Farmyard y;
  AudioSource& music = y.source("menu", {0, 0, 0});
  music.clip = "menu_music";
  music.loop = true;
  music.play();
  y.frame();
  energyOf(y.mixer, 44100);  // faded in
  ASSERT_GT(energyOf(y.mixer, 4410).left, 0.1);
  music.volume = 0;  // the toggle's "off"
  y.frame();
  energyOf(y.mixer, 4410);  // the ramp
  EXPECT_LT(energyOf(y.mixer, 4410).left, 1e-9);
  EXPECT_EQ(y.mixer.voiceCount(), 1u) << "held, silent, where it was";
  music.volume = 1;  // and on again: back within the ramp, not a slow fade-in
  y.frame();
  energyOf(y.mixer, 4410);
  EXPECT_GT(energyOf(y.mixer, 4410).left, 0.1);
}
