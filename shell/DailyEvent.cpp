#include "shell/DailyEvent.h"

#include <vector>

namespace tarv {

DailyEventReport RunDailyEvent(const std::string& label) {
  DailyEventReport report;
  report.HallOfFame = KeepHallOfFame(label);
  return report;
}

std::string DailyEventSummary(const DailyEventReport& report) {
  const HallOfFameUpkeep& hof = report.HallOfFame;
  std::vector<std::string> done;
  if (!hof.SetAsideAs.empty()) done.push_back("damaged record kept as " + hof.SetAsideAs);
  if (hof.RolledOver) {
    const HofDate start = StartDate();
    done.push_back("rolled over to " + std::to_string(start.Month) + "/" +
                   std::to_string(start.Year));
  }
  if (hof.LeftoversRemoved > 0) {
    done.push_back("removed " + std::to_string(hof.LeftoversRemoved) + " leftover file" +
                   (hof.LeftoversRemoved == 1 ? "" : "s") + " of a killed save");
  }
  if (!hof.Written.empty()) {
    std::string files;
    for (const std::string& path : hof.Written) files += (files.empty() ? "" : ", ") + path;
    done.push_back("wrote " + files);
  }
  for (const std::string& path : hof.LeftAlone)
    done.push_back("left " + path + " alone (not the door's own file)");
  if (done.empty()) {
    return hof.RecordFound ? "Hall of Fame up to date" : "no Hall of Fame yet";
  }
  std::string line = "Hall of Fame:";
  for (size_t i = 0; i < done.size(); ++i) line += (i == 0 ? " " : "; ") + done[i];
  return line;
}

}  // namespace tarv
