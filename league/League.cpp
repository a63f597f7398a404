#include "league/League.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "door/FatalError.h"
#include "league/LeagueBulletin.h"
#include "league/LeagueText.h"
#include "league/LeagueWork.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "session/Session.h"
#include "term/FileAccess.h"
#include "term/Tasker.h"

// The league's own files, read and checked: the settings, the roster and the
// key, the record and the outgoing state, their locks, and the boxes.

namespace tarv {

namespace league_detail {

namespace {

// Hidden temporary files older than this in a box the door writes packets
// to are what a write killed half-way left (a packet's write takes a
// moment); younger ones may be another node's write under way.
constexpr int BoxLeftoverAgeSeconds = 60;

// The secret key is the door user's alone: a key file another user may
// read, or that belongs to another user, is refused (the key is not read).
bool SecretKeyFileSafe(const std::string& path, std::string& reason) {
  unsigned mode = 0;
  bool own = false;
  const int result = FilePermissions(path, mode, own);
  if (result != 0) {
    reason = path + ": " + DosReason(result);
    return false;
  }
  if (!own) {
    reason = path + ": it belongs to another user; the secret key must be the own file of the "
                    "user the BBS runs doors as";
    return false;
  }
  if ((mode & 077) != 0) {
    std::string octal = "0";
    for (int shift = 6; shift >= 0; shift -= 3) octal += char('0' + ((mode >> shift) & 7));
    reason = path + ": its mode " + octal +
             " lets other users use it; the secret key must be its owner's alone (chmod 600 " +
             path + ")";
    return false;
  }
  return true;
}

}  // namespace

std::string DosReason(int code) {
  switch (code) {
    case 2: return "no such file";
    case 3: return "no such directory";
    case 5: return "access denied, or not an ordinary file";
    case 80: return "the file already exists";
    case 100: return "read error";
    case 101: return "write error";
    default: return "error " + std::to_string(code);
  }
}

std::string DoorDir() {
  return Tasker.ProgramDir.empty() ? ExecutableDir() : Tasker.ProgramDir;
}
std::string DoorFile(const char* name, bool* exists) {
  return NameOnDisk(DoorDir() + name, exists);
}

std::string InFile(const std::string& path, const std::string& why) {
  return path + (why.rfind("line ", 0) == 0 ? " " : ": ") + why;
}

bool ReadLeagueFile(const std::string& path, size_t limit, std::string& text, std::string& reason,
                    bool* missing) {
  const int result = ReadFileUpTo(path, limit, text);
  if (missing != nullptr) {
    *missing = result == FileNotFound;
    if (*missing) return false;  // no reason: the caller knows what a missing file means
  }
  if (result != 0) {
    reason = path + ": " + DosReason(result);
    return false;
  }
  if (text.size() > limit) {
    reason = path + ": larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  return true;
}

std::string FileFault(int code) {
  const std::string failure = LastFileFailure();
  return failure.empty() ? DosReason(code) : failure;
}

int64_t WaitLeft(int64_t deadline) { return std::max<int64_t>(deadline - NowMs(), 0); }

bool LockOrSay(const char* name, HeldLock& lock, std::string& reason, int64_t waitMs) {
  const std::string path = DoorFile(name);
  const int result = HoldLock(path, LockKind::Exclusive, waitMs, lock);
  if (result != 0) {
    reason = path + ": " + FileFault(result);
    return false;
  }
  const std::string_view guarded = name;
  if (guarded == LeagueRecordLockName) {
    RemoveLeftoverTemps(DoorFile(LeagueRecordName));
    RemoveBulletinLeftovers(LeagueBulletinPath());
  } else if (guarded == LeaguePendingLockName) {
    RemoveLeftoverTemps(DoorFile(LeaguePendingName));
  } else {
    RemoveLeftoverTemps(DoorFile(LeagueOutboxName));
  }
  return true;
}

void RemoveBoxLeftovers(const LeagueSettings& settings) {
  for (const std::string& box : settings.OwnPacketBoxes()) {
    // A replacement's temporary file (doors before this one placed their
    // packets so), and a packet or bundle written hidden and never shown.
    RemoveHiddenLeftovers(box, BoxLeftoverAgeSeconds);
    std::vector<FolderEntry> entries;
    ListFolder(box, entries);
    for (const FolderEntry& entry : entries)
      if (entry.Kind == FolderEntryKind::File && entry.Name.size() > 1 && entry.Name[0] == '.' &&
          LooksLikeLeagueFile(entry.Name.substr(1)) && entry.AgeSeconds > BoxLeftoverAgeSeconds)
        RemoveFile(InDirectory(box, entry.Name));
  }
}

bool PlaceInBoxes(const std::vector<std::string>& boxes, const std::string& name,
                  const std::string& bytes, std::string& reason) {
  for (const std::string& box : boxes) {
    const int result = WriteHiddenFile(box, name, bytes, true);
    if (result != 0) {
      reason = InDirectory(box, "." + name) + ": " + FileFault(result);
      return false;
    }
  }
  int result = SyncFileSystems(boxes);
  for (size_t i = 0; result == 0 && i < boxes.size(); ++i) {
    result = RevealHiddenFile(boxes[i], name);
    if (result != 0) {
      reason = InDirectory(boxes[i], name) + ": " + FileFault(result);
      return false;
    }
  }
  if (result == 0) result = SyncFileSystems(boxes);
  if (result != 0) reason = "the outbound directories: " + FileFault(result);
  return result == 0;
}

bool ReadRecord(int league, const HofDate& today, LeagueRecord& record, std::string& reason) {
  const std::string path = DoorFile(LeagueRecordName);
  std::string text;
  bool missing = false;
  if (!ReadLeagueFile(path, StateLimit, text, reason, &missing)) {
    if (!missing) return false;
    record = EmptyLeagueRecord(league, today);
    return true;
  }
  std::string why;
  if (!DecodeLeagueRecord(text, today, record, why)) {
    reason = path + " is damaged (" + why + "); restore it from a backup";
    return false;
  }
  if (record.League != league) {
    reason = path + " is the record of league " + std::to_string(record.League) +
             ", and this board is in league " + std::to_string(league);
    return false;
  }
  return true;
}

bool ReplaceDoorFile(const char* name, const std::string& content, std::string& reason) {
  const std::string path = DoorFile(name);
  const int result = ReplaceFile(path, content);
  if (result != 0) reason = path + ": " + FileFault(result);
  return result == 0;
}

bool SaveRecord(const LeagueRecord& record, std::string& reason) {
  return ReplaceDoorFile(LeagueRecordName, EncodeLeagueRecord(record), reason);
}

void WriteLeagueBulletins(const LeagueRecord& record, const HofDate& today,
                          std::vector<std::string>& written, std::string& error) {
  std::string failed;
  const int result =
      WriteBulletinFiles(LeagueBulletinFiles(record, today), true, &written, &failed);
  if (result != 0 && error.empty()) error = failed + ": " + FileFault(result);
}

bool ReadOutbox(LeagueOutbox& outbox, std::string& reason) {
  const std::string path = DoorFile(LeagueOutboxName);
  std::string text;
  bool missing = false;
  if (!ReadLeagueFile(path, StateLimit, text, reason, &missing)) {
    outbox = LeagueOutbox{};
    return missing;
  }
  std::string why;
  if (!DecodeLeagueOutbox(text, outbox, why)) {
    reason = path + " is damaged (" + why + ")";
    return false;
  }
  return true;
}

bool SaveOutbox(const LeagueOutbox& outbox, std::string& reason) {
  return ReplaceDoorFile(LeagueOutboxName, EncodeLeagueOutbox(outbox), reason);
}

bool ReadSecretKey(LeagueSecretKey& key, std::string& reason) {
  const std::string path = DoorFile(LeagueKeyName);
  std::string text;
  if (!SecretKeyFileSafe(path, reason) || !ReadLeagueFile(path, SettingsLimit, text, reason))
    return false;
  std::string why;
  if (!ParseLeagueKeyFile(text, key, why)) {
    reason = path + ": " + why;
    return false;
  }
  return true;
}

bool FoldersThere(const LeagueSettings& settings, bool outbound, std::string& reason,
                  std::vector<std::string>* syncBoxes) {
  struct Named {
    std::string What;   // the setting
    std::string Whose;  // for a member's box, its member
    std::string Dir;
  };
  std::vector<Named> folders = {{"Inbound", "", settings.Inbound},
                                {"Quarantine", "", settings.Quarantine}};
  for (const LeagueMemberBox& member : settings.Members)
    folders.push_back({"Outbound", " of member " + std::to_string(member.Node), member.Outbound});
  if (!settings.IsHub()) folders.push_back({"Outbound", "", settings.Outbound});
  std::map<FolderId, size_t> seen;  // each directory and the first that names it
  std::set<uint64_t> boxDevices;     // the file systems of the boxes
  for (size_t i = 0; i < folders.size(); ++i) {
    const Named& folder = folders[i];
    FolderId id;
    if (!IdentifyFolder(folder.Dir, id)) {
      if (i < 2 || outbound) {
        reason = folder.What + " directory " + folder.Dir + ": no such directory";
        return false;
      }
      continue;
    }
    if (syncBoxes != nullptr && i >= 2 && boxDevices.insert(id.Device).second)
      syncBoxes->push_back(folder.Dir);
    const auto [first, fresh] = seen.emplace(id, i);
    if (!fresh) {
      const Named& other = folders[first->second];
      reason = folder.What + " directory" + folder.Whose + " " + folder.Dir +
               ": the same directory as the " + other.What + " directory" + other.Whose + " " +
               other.Dir + " (each must be a directory of its own)";
      return false;
    }
  }
  return true;
}

}  // namespace league_detail

using namespace league_detail;

bool LeagueConfigured() {
  FoundFile found;
  return FindFirstFile(DoorDir() + LeagueSettingsName, found) == 0;
}

bool LoadLeagueSettings(LeagueSettings& settings, std::string& reason, bool* unread) {
  const std::string path = DoorFile(LeagueSettingsName);
  std::string text, why;
  const bool read = ReadLeagueFile(path, SettingsLimit, text, reason);
  if (unread != nullptr) *unread = !read;
  if (!read) return false;
  if (!ParseLeagueSettings(text, settings, why)) {
    reason = InFile(path, why);
    return false;
  }
  return true;
}

bool LoadLeagueSetup(LeagueSettings& settings, LeagueRoster& roster, std::string& reason) {
  const std::string rosterPath = DoorFile(LeagueRosterName);
  std::string text, why;
  if (!LoadLeagueSettings(settings, reason)) return false;
  if (!ReadLeagueFile(rosterPath, RosterLimit, text, reason)) return false;
  if (!ParseLeagueRoster(text, roster, why)) {
    reason = InFile(rosterPath, why);
    return false;
  }
  if (roster.League != settings.League) {
    reason = rosterPath + " is the roster of league " + std::to_string(roster.League) +
             ", and this board is in league " + std::to_string(settings.League);
    return false;
  }
  if (roster.Find(settings.Node) == nullptr) {
    reason = rosterPath + " does not list this board (node " + std::to_string(settings.Node) + ")";
    return false;
  }
  return true;
}

LeagueBulletinUpkeep KeepLeagueBulletins() {
  LeagueBulletinUpkeep upkeep;
  if (!LeagueConfigured()) return upkeep;
  // Without a record nothing has happened in the league yet.
  bool recordThere = false;
  DoorFile(LeagueRecordName, &recordThere);
  if (!recordThere) return upkeep;
  LeagueSettings settings;
  LeagueRoster roster;
  HeldLock lock;
  LeagueRecord record;
  const HofDate today = TodayDate();
  if (!LoadLeagueSetup(settings, roster, upkeep.Error) ||
      !LockOrSay(LeagueRecordLockName, lock, upkeep.Error, LeagueLockWaitMs) ||
      !ReadRecord(settings.League, today, record, upkeep.Error))
    return upkeep;
  if (RollOverLeague(record, today)) {
    if (!SaveRecord(record, upkeep.Error)) return upkeep;
    upkeep.RolledOver = true;
  }
  WriteLeagueBulletins(record, today, upkeep.Written, upkeep.Error);
  return upkeep;
}

std::string LeagueStalledBoxes() {
  LeagueSettings settings;
  std::string ignored;
  if (!LeagueConfigured() || !LoadLeagueSettings(settings, ignored)) return "";
  struct Box {
    std::string What;  // as the settings name it
    std::string Dir;
  };
  std::vector<Box> boxes;
  if (!settings.IsHub()) boxes.push_back({"Outbound directory", settings.Outbound});
  for (const LeagueMemberBox& member : settings.Members)
    boxes.push_back({"Outbound directory of member " + std::to_string(member.Node), member.Outbound});
  std::string said;
  for (const Box& box : boxes) {
    std::vector<FolderEntry> entries;
    if (ListFolder(box.Dir, entries) != 0) continue;  // a missing box is the send's to say
    int waiting = 0;
    const FolderEntry* oldest = nullptr;
    for (const FolderEntry& entry : entries) {
      if (entry.Kind != FolderEntryKind::File || entry.Name.front() == '.' ||
          !LooksLikeLeagueFile(entry.Name) || entry.AgeSeconds <= LeagueStallSeconds)
        continue;
      ++waiting;
      if (oldest == nullptr || entry.AgeSeconds > oldest->AgeSeconds) oldest = &entry;
    }
    if (waiting == 0) continue;
    const int64_t days = oldest->AgeSeconds / LeagueStallSeconds;
    const std::string reason =
        box.What + " " + box.Dir + ": " + std::to_string(waiting) +
        (waiting == 1 ? " file has" : " files have") + " waited there more than a day (" +
        VisibleText(oldest->Name) + " for " + std::to_string(days) + (days == 1 ? " day" : " days") +
        "): the mailer does not send " + (waiting == 1 ? "it" : "them");
    LogNotice("League files waiting", reason);
    said += (said.empty() ? "" : "; ") + reason;
  }
  return said;
}

LeagueRecordLoad LoadLeagueRecord() {
  LeagueRecordLoad load;
  if (!LeagueConfigured()) {
    load.Reason = "this board is in no league";
    return load;
  }
  LeagueSettings settings;
  if (!LoadLeagueSettings(settings, load.Reason)) return load;
  load.Node = settings.Node;
  DoorFile(LeagueRecordName, &load.Exists);
  const HofDate today = TodayDate();
  load.Ok = ReadRecord(settings.League, today, load.Record, load.Reason);
  if (load.Ok) RollOverLeague(load.Record, today);
  return load;
}

}  // namespace tarv
