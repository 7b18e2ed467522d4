// The splash scene: the managers that survive into the main scene, the
// logo with its progress bar, and the controller that loads the main scene.
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/backend/auth_manager.h"
#include "game/content/files_localization_manager.h"
#include "game/core/startup.h"
#include "game/localization/localization_manager.h"
#include "game/progress/language_sender.h"
#include "game/progress/progress_manager.h"
#include "game/progress/session_manager.h"
#include "game/scenes/scene_parts.h"
#include "game/scenes/scenes.h"
#include "game/scenes/ui_kit.h"

namespace game {

using engine::GameObject;

void BuildSplashScene(engine::Scene&) {
  // Managers that mark themselves to survive the change of scene. The
  // files manager comes first: the localization manager copies its table
  // through it.
  auto* files = GameObject::Create("FilesLocalizationManager")->AddComponent<FilesLocalizationManager>();
  for (Language l : Languages::All) files->Languages.push_back(static_cast<SystemLanguage>(static_cast<int>(l)));
  GameObject::Create("LocalizationManager")->AddComponent<LocalizationManager>();
  GameObject::Create("ShadersHolder")->AddComponent<ShadersHolder>();
  GameObject::Create("AuthManager")->AddComponent<AuthManager>();
  GameObject::Create("ProgressManager")->AddComponent<ProgressManager>();
  GameObject::Create("SessionManager")->AddComponent<SessionManager>();
  GameObject::Create("SessionSender")->AddComponent<SessionSender>();
  GameObject::Create("LanguageSender")->AddComponent<LanguageSender>();

  GameObject* canvas = scenes::MakeRootCanvas("Canvas", 0);
  SplashPicture picture = scenes::BuildSplashPicture(canvas);
  auto* controller = canvas->AddComponent<SplashScreenController>();
  controller->SceneName = LOBBY_SCENE;
  controller->Logo = picture.logo;
  controller->progressBar = picture.fill;
  picture.logo->color.a = 0;
  picture.fill->fillAmount = 0;
  kit::PrimeCanvasRoot(canvas);
}

}  // namespace game
