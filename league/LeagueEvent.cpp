#include "league/LeagueEvent.h"

#include <algorithm>

#include "shell/HallOfFame.h"

namespace tarv {

namespace {

// "1 packet", "2 packets".
std::string Count(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The reasons given, each once, in one line.
std::string Reasons(const std::vector<std::string>& given) {
  std::vector<std::string> kept;
  for (const std::string& reason : given)
    if (!reason.empty() && std::find(kept.begin(), kept.end(), reason) == kept.end())
      kept.push_back(reason);
  std::string line;
  for (const std::string& reason : kept) line += (line.empty() ? "" : "; ") + reason;
  return line;
}

}  // namespace

LeagueEventReport RunLeagueEvent() {
  LeagueEventReport report;
  report.InLeague = LeagueConfigured();
  if (!report.InLeague) return report;
  // Packets first: a send then finds the month already rolled over.
  const LeagueExchange exchange = ExchangeLeaguePackets(LeagueSendWhen::Always);
  report.Imported = exchange.Imported;
  report.Sent = exchange.Sent;
  // Last, the bulletins (those the import and the send wrote are up to
  // date by now): a bulletin deleted by hand, or the month just begun.
  const LeagueBulletinUpkeep upkeep = KeepLeagueBulletins();
  auto wrote = [&report](const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
      if (std::find(report.Written.begin(), report.Written.end(), path) == report.Written.end())
        report.Written.push_back(path);
  };
  wrote(report.Imported.Written);
  wrote(report.Sent.Written);
  wrote(upkeep.Written);
  report.RolledOver = report.Imported.RolledOver || upkeep.RolledOver;
  // A file the mailer has not taken from a box for a day: a stalled link.
  report.Error =
      Reasons({report.Imported.Error, report.Sent.Error, upkeep.Error, LeagueStalledBoxes()});
  return report;
}

std::string LeagueEventSummary(const LeagueEventReport& report) {
  const LeagueImportCounts& in = report.Imported;
  const LeagueSendCounts& out = report.Sent;
  std::vector<std::string> done;
  if (report.RolledOver) {
    const HofDate today = TodayDate();
    done.push_back("rolled over to " + std::to_string(today.Month) + "/" +
                   std::to_string(today.Year));
  }
  if (in.Taken > 0)
    done.push_back("took " + Count(in.Taken, "packet", "packets") + " of " +
                   Count(in.Results, "result", "results") +
                   (in.Bundles > 0 ? " in " + Count(in.Bundles, "bundle", "bundles") : ""));
  if (in.Duplicates > 0)
    done.push_back("passed over " + Count(in.Duplicates, "result", "results") + " taken before");
  if (in.Quarantined > 0)
    done.push_back("set " + Count(in.Quarantined, "packet", "packets") + " aside");
  if (in.Deferred > 0)
    done.push_back("left " + Count(in.Deferred, "packet", "packets") + " of next month waiting");
  if (in.BundleFiles > 0)
    done.push_back("forwarded " + Count(in.Forwarded, "packet", "packets") + " in " +
                   Count(in.BundleFiles, "bundle", "bundles"));
  if (out.Packets > 0)
    done.push_back("sent " + Count(out.Packets, "packet", "packets") + " of " +
                   Count(out.Results, "result", "results"));
  if (!report.Written.empty()) {
    std::string files;
    for (const std::string& path : report.Written) files += (files.empty() ? "" : ", ") + path;
    done.push_back("wrote " + files);
  }
  if (done.empty()) return report.Error.empty() ? "League up to date" : "League: nothing done";
  std::string line = "League:";
  for (size_t i = 0; i < done.size(); ++i) line += (i == 0 ? " " : "; ") + done[i];
  return line;
}

}  // namespace tarv
