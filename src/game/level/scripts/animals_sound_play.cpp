/*
 * Repeats a sound clip through a call scheduled by name, so the name used to start it, to cancel
 * it and to bind it has to be the same.
 */
#include "game/level/scripts/animals_sound_play.h"

#include "platform/media/media.h"

namespace farm {

void AnimalsSoundPlay::onStart() {
  // Replaces whatever the scene bound to this field, so the source must sit on the same object.
  audioSource = object().get<AudioSource>();
  invokeRepeating("PlayClip", startTime, timeForDelay);
}

void AnimalsSoundPlay::onDisable() { cancelInvoke("PlayClip"); }

void AnimalsSoundPlay::PlayClip() { audioSource->playOneShot(animalSoundClip); }

void AnimalsSoundPlay::bind() {
  Bind<AnimalsSoundPlay>("AnimalsSoundPlay")
      .field("audioSource", &AnimalsSoundPlay::audioSource)
      .field("animalSoundClip", &AnimalsSoundPlay::animalSoundClip)
      .field("timeForDelay", &AnimalsSoundPlay::timeForDelay)
      .field("startTime", &AnimalsSoundPlay::startTime)
      .method("PlayClip", &AnimalsSoundPlay::PlayClip);
}

}  // namespace farm
