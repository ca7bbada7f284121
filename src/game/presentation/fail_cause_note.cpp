/*
 * Words the gameplay controller's fail cause for the fail panel, read afresh each time the note is
 * enabled.
 */
#include "game/presentation/fail_cause_note.h"

#include "platform/core/object.h"

namespace farm {

std::string failCauseText(GameManager::FailCause cause) {
  switch (cause) {
    case GameManager::FailCause::outOfTime: return "Out of time";
    case GameManager::FailCause::tooManyHits: return "Too many hits";
    case GameManager::FailCause::none: break;
  }
  return "";
}

void FailCauseNote::onEnable() {
  GameManager* gm = GameManager::instance.get();
  if (!note) return;
  // With no controller the cause counts as none, so the text is empty and the note's object goes
  // off.
  note->text = failCauseText(gm ? gm->failCause() : GameManager::FailCause::none);
  note->object().setActive(!note->text.empty());
}

void FailCauseNote::bind() { Bind<FailCauseNote>("FailCauseNote").field("note", &FailCauseNote::note); }

}  // namespace farm
