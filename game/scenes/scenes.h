#pragma once
// The game's two scenes: "Splash" (start-up) and "Lobby" (the main scene
// with the lobby, the game panel and every window).
namespace game {

inline constexpr const char* SPLASH_SCENE = "Splash";
inline constexpr const char* LOBBY_SCENE = "Lobby";

// Registers both scene builders with the engine's scene manager.
void RegisterScenes();

}  // namespace game
