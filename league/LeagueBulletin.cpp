#include "league/LeagueBulletin.h"

#include "platform/Files.h"
#include "session/Session.h"
#include "shell/EndGame.h"
#include "shell/HallOfFame.h"
#include "term/FileAccess.h"
#include "term/Tasker.h"

namespace tarv {

BulletinModel LeagueBulletin(const LeagueRecord& record, HofDate today) {
  std::vector<std::string> boards;
  for (int place = 1; place <= int(HofEntryCount); ++place)
    boards.push_back(record.BoardOf(place));
  BulletinModel model = HallOfFameBulletin(record.Standings, PlayersLabel, DoorSession.BoardName,
                                           ProductName(), today, boards);
  model.Title = ProductName() + " League " + std::to_string(record.League) + " - Hall Of Fame";
  model.League = record.League;
  return model;
}

std::string LeagueBulletinPath() {
  const std::string local = NameOnDisk(BulletinFilePath());
  // A Hall of Fame bulletin sent to a device (none wanted) has no
  // directory to stand beside: the league's goes to the program directory.
  const std::string dir =
      IsDevice(local) ? Tasker.ProgramDir : local.substr(0, local.rfind('/') + 1);
  return NameOnDisk(dir + LeagueBulletinName);
}

std::vector<BulletinFile> LeagueBulletinFiles(const LeagueRecord& record, HofDate today) {
  return BulletinFilesAt(LeagueBulletinPath(), LeagueBulletin(record, today));
}

}  // namespace tarv
