// The score files with any bytes: as a file found where a score file is to
// go (the checks that tell the door's own files from a sysop's read it), and
// as the names and the board's name the files show. No crash, no sanitizer
// report; whatever the names, the web page holds the markup of an empty page
// and no more (every "<" of a name is written as "&lt;"), and each form the
// door writes is known again as its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/Bulletin.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

size_t Count(const std::string& text, char c) {
  size_t count = 0;
  for (char x : text) count += x == c ? 1 : 0;
  return count;
}

tarv::BulletinModel ModelWith(const std::string& name, const std::string& board) {
  tarv::BulletinModel model;
  model.Title = board + " - Tarvoline - Hall Of Fame";
  model.Product = "Tarvoline";
  model.Board = board;
  model.Month = 12;
  model.Year = 2026;
  model.Written = {2026, 12, 18, 5, 3};
  tarv::BulletinSection section;
  section.Key = "thisMonth";
  section.Heading = "- This Month's Top Investors -";
  section.Rows = {{1, name, 100, 12, 18, 2026, board}, {2, name + name, -5, 2, 30, 2026, ""}};
  model.Sections = {section};
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  tarv::AnsiBulletinIsOwn(bytes);
  tarv::JsonBulletinIsOwn(bytes);
  tarv::HtmlBulletinIsOwn(bytes);

  // The first half as a name, the rest as the board, each cut as the
  // record and the league cut them.
  const std::string name = bytes.substr(0, std::min<size_t>(size / 2, 40));
  const std::string board = bytes.substr(size / 2, 255);
  const tarv::BulletinModel model = ModelWith(name, board);
  const std::string html = tarv::BulletinToHtml(model);
  const std::string plain = tarv::BulletinToHtml(ModelWith("", board.empty() ? "" : "x"));
  Check(Count(html, '<') == Count(plain, '<'));
  Check(Count(html, '>') == Count(plain, '>'));
  Check(tarv::HtmlBulletinIsOwn(html));
  Check(tarv::AnsiBulletinIsOwn(tarv::BulletinToAnsi(model)));
  Check(tarv::JsonBulletinIsOwn(tarv::BulletinToJson(model)));
  return 0;
}
