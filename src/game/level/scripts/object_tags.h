// The object tags of the whole game: the exact, case-sensitive names by which
// every trigger recognises the objects it touches. Scenes carry them; the
// level scripts compare the other object's tag against these.
#pragma once

namespace farm::tags {

inline constexpr const char* kPlayer = "Player";
inline constexpr const char* kFinishPoint = "FinishPoint";
inline constexpr const char* kPlayerSwtichToPloughPlayer = "PlayerSwtichToPloughPlayer";
inline constexpr const char* kFieldArea = "FieldArea";
inline constexpr const char* kSack = "Sack";
inline constexpr const char* kFertilizer = "Fertilizer";
inline constexpr const char* kGiftBox = "GiftBox";
inline constexpr const char* kBoundary = "Boundary";
inline constexpr const char* kCultivatedPatch = "CultivatedPatch";
inline constexpr const char* kSeed = "Seed";
inline constexpr const char* kField = "Field";
inline constexpr const char* kGrass = "Grass";
inline constexpr const char* kGrassCuttingAnimationPlay = "GrassCuttingAnimationPlay";
inline constexpr const char* kGrassLogs = "GrassLogs";
inline constexpr const char* kLastInRow = "LastInRow";

// All of them: the scene loader refuses any other tag (but the engine's "Untagged").
inline constexpr const char* kAll[] = {
    kPlayer, kFinishPoint, kPlayerSwtichToPloughPlayer, kFieldArea, kSack, kFertilizer, kGiftBox, kBoundary,
    kCultivatedPatch, kSeed, kField, kGrass, kGrassCuttingAnimationPlay, kGrassLogs, kLastInRow};

}  // namespace farm::tags
