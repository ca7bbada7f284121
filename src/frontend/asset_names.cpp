/*
 * Maps sprite and clip names to pictures and sounds through fixed tables, and logs an error for a
 * name they lack. The free functions only look names up; AssetNameCheck wraps them and keeps in
 * reported_ what it has already logged. Its checkScene sends a scene's names through the same
 * picture() and sound() calls used one name at a time, so a name reported by the scan is not
 * logged again by that checker.
 */
#include "frontend/asset_names.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/media/media.h"
#include "platform/ui/ui.h"

namespace farm {

namespace {

// Names match exactly, case and spaces included, and the first matching row wins. Several names
// may share a picture, as the first three do.
const std::vector<SpriteName> kSprites = {
    {"button", Picture::RoundedRect},      {"round button", Picture::RoundedRect},
    {"round frame", Picture::RoundedRect}, {"lock", Picture::Lock},
    {"star", Picture::Star},               {"coin", Picture::Coin},
    {"cash", Picture::Cash},               {"gift", Picture::Gift},
    {"cart coin", Picture::Store},         {"check", Picture::Check},
    {"close", Picture::Close},             {"pause", Picture::Pause},
    {"play", Picture::Play},               {"play circle", Picture::PlayCircle},
    {"play video", Picture::Video},        {"next", Picture::Next},
    {"back", Picture::Back},               {"left", Picture::Left},
    {"right", Picture::Right},             {"up", Picture::Up},
    {"down", Picture::Down},               {"home", Picture::Home},
    {"restart", Picture::Restart},         {"settings", Picture::Settings},
    {"music", Picture::Music},             {"sound", Picture::Sound},
    {"tractor", Picture::Tractor},         {"circle", Picture::Circle},
};

// No row gives SoftClick, so getting it from sound() means the name was missing.
const std::vector<ClipName> kClips = {
    {"click", ClipSound::Click},      {"collision_hit", ClipSound::Collision},
    {"cow_moo", ClipSound::Moo},      {"dog_bark", ClipSound::Bark},
    {"goat_bleat", ClipSound::Bleat}, {"sheep_baa", ClipSound::Baa},
    {"hen_cluck", ClipSound::Cluck},  {"menu_music", ClipSound::Music},
    {"scenery_thud", ClipSound::Thud},
};

// A class or field misspelt here raises no error: clipFieldOf returns "" and that clip goes
// unchecked at load.
const std::vector<ClipField> kClipFields = {
    {"MainMenuManager", "clickClip"},
    {"GameManager", "failCollisionClip"},
    {"AnimalsSoundPlay", "animalSoundClip"},
    {"CrashFeedback", "clip"},
};

// The clip a component's field names, "" when it names none.
std::string clipFieldOf(const Component& c) {
  const TypeInfo* t = c.type();
  if (!t) return "";
  for (const ClipField& cf : kClipFields) {
    // The first row for a class settles it, whether its field gives a string or is unfit, so a
    // second row for that class would not be read.
    if (t->name != cf.type) continue;
    const FieldInfo* f = t->findField(cf.field);
    if (!f || f->kind != FieldKind::String || f->isArray || !f->get) return "";
    const Value v = f->get(c, 0);
    if (const auto* clip = std::get_if<std::string>(&v)) return *clip;
  }
  return "";
}

template <class T>
std::optional<T> lookUp(const std::vector<AssetName<T>>& table, const std::string& name) {
  for (const AssetName<T>& row : table)
    if (name == row.name) return row.value;
  return std::nullopt;
}

}  // namespace

const std::vector<SpriteName>& spriteNames() { return kSprites; }
const std::vector<ClipName>& clipNames() { return kClips; }
const std::vector<ClipField>& clipFields() { return kClipFields; }
std::optional<Picture> pictureOf(const std::string& sprite) { return lookUp(kSprites, sprite); }
std::optional<ClipSound> soundOf(const std::string& clip) { return lookUp(kClips, clip); }

// ---------------------------------------------------------------- reports

std::optional<Picture> AssetNameCheck::picture(const std::string& sprite, Log& log) {
  if (sprite.empty()) return std::nullopt;
  std::optional<Picture> p = pictureOf(sprite);
  // insert().second is true only the first time a key goes in. The prefix keeps the kinds apart:
  // "bell" missing as both sprite and clip is logged twice.
  if (!p && reported_.insert("sprite " + sprite).second)
    log.error("ui: no picture for the sprite \"" + sprite +
              "\"; it is drawn as a plain rect (add the name to the sprite table in src/frontend/asset_names.cpp)");
  return p;
}

// Unlike picture(), this does not exempt an empty name, which would be reported as missing;
// checkScene filters those out first.
ClipSound AssetNameCheck::sound(const std::string& clip, Log& log) {
  std::optional<ClipSound> s = soundOf(clip);
  if (!s && reported_.insert("clip " + clip).second)
    log.error("audio: no sound for the clip \"" + clip +
              "\"; a soft click plays instead (add the name to the clip table in src/frontend/asset_names.cpp)");
  return s.value_or(ClipSound::SoftClick);
}

void AssetNameCheck::checkScene(Engine& e) {
  e.forEachObject([&](Object& o) {
    // The returned picture is dropped; the call is made for its report.
    for (Image* im : o.getAll<Image>()) picture(im->sprite, e.log());
    for (AudioSource* a : o.getAll<AudioSource>())
      if (!a->clip.empty()) sound(a->clip, e.log());  // a source without a clip of its own plays others' clips
    for (const auto& c : o.components())
      if (std::string clip = clipFieldOf(*c); !clip.empty()) sound(clip, e.log());
  });
}

}  // namespace farm
