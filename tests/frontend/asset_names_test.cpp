// Sprite and clip names: the tables hold every name the game's scenes use,
// nothing is guessed from the words of a name, a missing name is reported
// once, and each picture's icon-font glyph is in the font that setup installs.
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frontend/asset_names.h"
#include "frontend/audio_mixer.h"
#include "frontend/ui_painter.h"
#include "game/register.h"
#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/media/media.h"
#include "platform/scene_io/loader.h"
#include "platform/ui/ui.h"

using namespace farm;

namespace {


}  // namespace

TEST(AssetNames, NamesArePickedOutWholeAndExactly) {
  struct Case {
    const char* sprite;
    std::optional<Picture> want;
  } cases[] = {
      {"back", Picture::Back},
      {"back_panel", std::nullopt},  // a panel, not an arrow: no word of it is guessed at
      {"background", std::nullopt},
      {"Back", std::nullopt},        // names are exact, case and all
      {"cart coin", Picture::Store}, // the store's button, not a coin
      {"play circle", Picture::PlayCircle},
      {"play", Picture::Play},
      {"round frame", Picture::RoundedRect},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pictureOf(c.sprite), c.want) << c.sprite;
  EXPECT_EQ(soundOf("cow_moo"), ClipSound::Moo);
  EXPECT_EQ(soundOf("scenery_thud"), ClipSound::Thud);  // a knock, not the counted hit's sound
  EXPECT_EQ(soundOf("hen_cluck"), ClipSound::Cluck);  // was a soft click: it has no "cow" or "animal" in it
  EXPECT_EQ(soundOf("ButtonClick"), std::nullopt);
}

TEST(AssetNames, TheTablesHoldEachNameOnceAndEveryClipHasItsOwnSound) {
  std::set<std::string> seen;
  for (const SpriteName& n : spriteNames()) EXPECT_TRUE(seen.insert(n.name).second) << n.name;
  seen.clear();
  std::set<const std::vector<float>*> sounds;
  AudioMixer mixer;
  for (const ClipName& n : clipNames()) {
    EXPECT_TRUE(seen.insert(n.name).second) << n.name;
    const std::vector<float>& samples = mixer.bank().of(n.value);
    EXPECT_FALSE(samples.empty()) << n.name;
    EXPECT_TRUE(sounds.insert(&samples).second) << n.name << " sounds like another clip";
  }
}

TEST(AssetNames, EverySpriteAndClipOfTheGamesScenesIsInItsTable) {
  registerPlatformTypes();
  registerGameTypes();
  for (const ClipField& cf : clipFields()) {  // a renamed field would go unchecked
    const TypeInfo* t = Registry::global().find(cf.type);
    const FieldInfo* f = t ? t->findField(cf.field) : nullptr;
    EXPECT_TRUE(f && f->kind == FieldKind::String && !f->isArray) << cf.type << "." << cf.field;
  }
  Engine e;
  std::vector<std::string> errors;
  e.log().addListener([&](LogLevel level, const std::string& text) {
    if (level == LogLevel::Error && (text.rfind("ui:", 0) == 0 || text.rfind("audio:", 0) == 0)) errors.push_back(text);
  });
  SceneLoader::install(e, std::string(FARM_SOURCE_DIR) + "/content");
  AssetNameCheck check;
  for (int scene = 0; scene < static_cast<int>(e.sceneTable().size()); ++scene) {
    e.loadSceneNow(scene);
    check.checkScene(e);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(AssetNames, AMissingNameIsReportedOnceWithWhereToAddIt) {
  registerPlatformTypes();
  Engine e;
  std::vector<std::string> errors;
  e.log().addListener([&](LogLevel level, const std::string& text) {
    if (level == LogLevel::Error) errors.push_back(text);
  });
  Object& panel = e.createObject("panel", nullptr, false);  // hidden panels are checked too
  panel.add<Image>().sprite = "back_panel";
  e.createObject("plain", nullptr, true).add<Image>();       // "" is a plain rect by design
  e.createObject("music", nullptr, true).add<AudioSource>().clip = "menu_music";
  // A behaviour's own clip field, read through the registry as the game's scenes set it.
  registerGameTypes();
  const TypeInfo* animal = Registry::global().find("AnimalsSoundPlay");
  ASSERT_NE(animal, nullptr);
  Object& goat = e.createObject("goat", nullptr, false);
  Component& call = goat.addComponent(animal->factory());
  ASSERT_TRUE(animal->findField("animalSoundClip")->set(call, 0, Value{std::string("goat_scream")}));
  AssetNameCheck check;
  check.checkScene(e);
  check.checkScene(e);  // the next load of the same scene
  EXPECT_EQ(check.sound("whoosh", e.log()), ClipSound::SoftClick);
  EXPECT_EQ(check.sound("whoosh", e.log()), ClipSound::SoftClick);
  EXPECT_EQ(check.sound("click", e.log()), ClipSound::Click);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("\"back_panel\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("src/frontend/asset_names.cpp"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("\"goat_scream\""), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("\"whoosh\""), std::string::npos) << errors[2];
  EXPECT_EQ(check.reported(), (std::set<std::string>{"sprite back_panel", "clip goat_scream", "clip whoosh"}));
}

namespace {

// A frame of a fresh ImGui context whose fonts `addFonts` adds; `draw` gets
// the frame's background draw list.
template <class Fonts, class Draw>
void inFrame(Fonts addFonts, Draw draw) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(200, 200);
  io.IniFilename = nullptr;
  addFonts(io);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImGui::NewFrame();
  draw(ImGui::GetBackgroundDrawList());
  ImGui::EndFrame();
  ImGui::DestroyContext();
}

std::vector<Picture> everyPicture() {
  std::vector<Picture> all;
  for (const SpriteName& n : spriteNames()) all.push_back(n.value);
  return all;
}

// How many vertices drawing `p` adds.
int verticesOf(ImDrawList* dl, Picture p, bool& drew) {
  const int before = dl->VtxBuffer.Size;
  drew = drawPicture(dl, p, ImVec2(0, 0), ImVec2(64, 64), {1, 1, 1}, 1);
  return dl->VtxBuffer.Size - before;
}

}  // namespace

TEST(Pictures, WithoutAnIconFontEveryPictureIsDrawnAsShapes) {
  ASSERT_EQ(FontSet::current(), nullptr);
  inFrame([](ImGuiIO& io) { io.Fonts->AddFontDefault(); },
          [](ImDrawList* dl) {
            for (Picture p : everyPicture()) {
              bool drew = false;
              const int added = verticesOf(dl, p, drew);
              EXPECT_EQ(drew, p != Picture::RoundedRect) << static_cast<int>(p);  // a rect the painter draws itself
              EXPECT_EQ(added > 0, drew) << static_cast<int>(p);
            }
          });
}

TEST(Pictures, TheIconFontIsBakedAtTheScreensDensityAndHoldsEveryGlyph) {
  FontSet fonts;
  inFrame([&](ImGuiIO& io) { fonts.load(io, 2); },
          [&](ImDrawList* dl) {
            ASSERT_NE(fonts.icons[0], nullptr) << "no icon font: scripts/setup installs fonts-font-awesome";
            EXPECT_FLOAT_EQ(fonts.icons[0]->FontSize, 80) << "40 points at 2 pixels a point";
            EXPECT_FLOAT_EQ(fonts.icons[1]->FontSize, 256) << "128 points at 2, capped";
            EXPECT_FLOAT_EQ(fonts.fonts[0]->FontSize, 40);
            EXPECT_EQ(fonts.pickIcon(30), fonts.icons[0]);
            EXPECT_EQ(fonts.pickIcon(100), fonts.icons[1]);
            for (Picture p : everyPicture()) {
              const ImWchar code = pictureGlyph(p);
              if (!code) continue;
              for (ImFont* f : fonts.icons) EXPECT_NE(f->FindGlyphNoFallback(code), nullptr) << std::hex << code;
              bool drew = false;
              const bool outlined = p == Picture::Star || p == Picture::Gift;  // a glyph on a larger one
              EXPECT_EQ(verticesOf(dl, p, drew), outlined ? 8 : 4) << "glyph quads: " << std::hex << code;
            }
          });
}
