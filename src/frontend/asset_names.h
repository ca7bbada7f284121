// Which picture a sprite name draws and which sound a clip name plays: one
// table each, by the exact names the scenes use. A designer who adds a
// sprite or a clip adds its name here. A name missing from a table is
// reported once (AssetNameCheck) and gets a safe stand-in: a plain rect, a
// soft click. Nothing is guessed from the words of a name, so a panel named
// "back_panel" never draws an arrow.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace farm {

class Engine;
class Log;

// The pictures the UI painter can draw into an Image's rect.
enum class Picture {
  RoundedRect,  // a panel or button face: the image's colour, rounded corners
  Lock, Star, Coin, Cash, Gift, Store, Check, Close, Pause, Play, PlayCircle, Video, Next, Back,
  Left, Right, Up, Down, Home, Restart, Settings, Music, Sound, Tractor, Circle,
};

// The sounds the mixer makes (synthesized at start-up; there are no files).
enum class ClipSound { Click, Collision, Thud, Moo, Bark, Bleat, Baa, Cluck, Music, SoftClick };

// One row of a table: an asset name and what it stands for.
template <class T>
struct AssetName {
  const char* name;
  T value;
};
using SpriteName = AssetName<Picture>;
using ClipName = AssetName<ClipSound>;
const std::vector<SpriteName>& spriteNames();
const std::vector<ClipName>& clipNames();
// The behaviours' own fields that name a clip they play, by class and field
// (read through the type registry), checked at load like the sources' clips.
struct ClipField {
  const char* type;
  const char* field;
};
const std::vector<ClipField>& clipFields();

// The table's entry for a name; nothing for a name it does not hold. The
// empty sprite name is a plain rect by design, and not in the table.
std::optional<Picture> pictureOf(const std::string& sprite);
std::optional<ClipSound> soundOf(const std::string& clip);

// Reports names missing from the tables, each once per run, as one error
// line of the engine's log naming the table to add it to.
class AssetNameCheck {
 public:
  // At a scene load: every UI image's sprite, every audio source's own clip
  // and the clips the behaviours name in their own fields (the click, the
  // collision, the animals' calls: a list of class and field in
  // asset_names.cpp), in the scene, shown or not. Any other clip is checked
  // when it plays (sound()).
  void checkScene(Engine& e);
  // The sound for a clip about to play; a soft click for a missing name.
  ClipSound sound(const std::string& clip, Log& log);
  // The picture for a sprite; nothing (a plain rect) for "" or a missing name.
  std::optional<Picture> picture(const std::string& sprite, Log& log);
  const std::set<std::string>& reported() const { return reported_; }

 private:
  std::set<std::string> reported_;  // "sprite NAME" / "clip NAME"
};

}  // namespace farm
