// The rz-gif tool end to end: GIF87a, GIF89a, interlaced, transparent and animated files made by ImageMagick
// and giflib's gifbuild are decoded to PNG frames that ImageMagick reads with the pixels (and transparency)
// it reads from the GIF itself; a chosen frame; files it cannot read; outputs that would replace the input
// and saves that fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "tests/support/TestSupport.h"

using rztest::ShellQuote;

namespace {

const char* kImageMagickConvert = "/usr/bin/convert";

std::string RzGif() { return ShellQuote(rztest::ToolPath("rz-gif")); }

// RGBA bytes as ImageMagick reads them; the colour of a fully transparent pixel carries no meaning and is
// cleared, so that only what shows is compared.
std::vector<uint8_t> MagickRgba(const std::string& spec) {
  const rztest::RunResult r =
      rztest::Run(std::string(kImageMagickConvert) + " " + ShellQuote(spec) + " -depth 8 rgba:- 2>/dev/null");
  EXPECT_EQ(r.status, 0) << spec;
  std::vector<uint8_t> out(r.output.begin(), r.output.end());
  for (size_t i = 0; i + 3 < out.size(); i += 4)
    if (out[i + 3] == 0) out[i] = out[i + 1] = out[i + 2] = 0;
  return out;
}

std::string MagickSize(const std::string& spec) {
  return rztest::Run("/usr/bin/identify -format '%w %h' " + ShellQuote(spec) + " 2>/dev/null").output;
}

int MagickFrameCount(const std::string& file) {
  const std::string out = rztest::Run("/usr/bin/identify -format 'x' " + ShellQuote(file) + " 2>/dev/null").output;
  return int(out.size());
}

std::string NumberedPng(const std::string& stem, int i) { return stem + "-" + std::to_string(i) + ".png"; }

// Every frame the tool writes matches ImageMagick's reading of the GIF's frame.
void ExpectFramesMatchMagick(const std::string& gif, const rztest::TempDir& dir) {
  const int frames = MagickFrameCount(gif);
  ASSERT_GT(frames, 0) << gif;
  const std::string stem = dir / "out";
  const rztest::RunResult run = rztest::Run(RzGif() + " " + ShellQuote(gif) + " " + ShellQuote(stem + ".png") + " 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  for (int i = 0; i < frames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const std::string png = frames == 1 ? stem + ".png" : NumberedPng(stem, i);
    ASSERT_TRUE(rztest::FileExists(png));
    const std::string frame = gif + "[" + std::to_string(i) + "]";
    EXPECT_EQ(MagickSize(png), MagickSize(frame));
    const std::vector<uint8_t> ours = MagickRgba(png);
    EXPECT_FALSE(ours.empty());
    EXPECT_TRUE(ours == MagickRgba(frame));
    std::remove(png.c_str());
  }
  EXPECT_FALSE(rztest::FileExists(frames == 1 ? NumberedPng(stem, 0) : stem + ".png"));
}

std::string Header(const std::string& gif) {
  const std::vector<uint8_t> b = rztest::ReadFileBytes(gif);
  return std::string(b.begin(), b.begin() + std::min<size_t>(6, b.size()));
}

void Convert(const std::string& recipe, const std::string& out) {
  // Parentheses must reach ImageMagick escaped.
  std::string cmd = std::string(kImageMagickConvert) + " ";
  for (char c : recipe) cmd += (c == '(' || c == ')') ? std::string("\\") + c : std::string(1, c);
  const rztest::RunResult r = rztest::Run(cmd + " " + ShellQuote(out) + " 2>&1");
  ASSERT_EQ(r.status, 0) << recipe << "\n" << r.output;
}

}  // namespace

TEST(RzGif, ImageMagickFilesOfEveryKindDecodeAsImageMagickReadsThem) {
  struct Case {
    const char* recipe;
    const char* output;  // the format prefix chooses GIF87a or GIF89a
    const char* version;
  };
  const Case cases[] = {
      {"rose:", "gif87:", "GIF87a"},
      {"-size 33x17 pattern:checkerboard -colors 2", "gif87:", "GIF87a"},
      {"rose: -interlace GIF", "gif87:", "GIF87a"},
      {"-seed 5 -size 61x47 plasma: -interlace GIF", "", "GIF89a"},
      {"-size 40x30 gradient:yellow-navy -colors 16 -fill white -draw 'rectangle 5,5 20,12' -transparent white", "",
       "GIF89a"},
      {"-size 24x16 xc:white ( -size 6x4 xc:green -repage +3+2 ) ( rose: -resize 10x7 -transparent white -repage +1+1 ) "
       "( -size 24x16 gradient: -colors 8 -interlace GIF ) -set delay 7 -loop 0",
       "", "GIF89a"},
  };
  rztest::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const std::string gif = dir / ("m" + std::to_string(n++) + ".gif");
    Convert(c.recipe, std::string(c.output) + gif);
    ASSERT_EQ(Header(gif), c.version);
    ExpectFramesMatchMagick(gif, dir);
  }
}

TEST(RzGif, GiflibFilesDecodeAsImageMagickReadsThem) {
  // gifbuild: a global map, an interlaced image with a transparent index, and a second image at an offset
  // with a local map.
  const std::string text =
      "screen width 12\nscreen height 9\nscreen colors 4\nscreen background 0\npixel aspect byte 0\n\n"
      "screen map\n\trgb 0 0 0 is 0\n\trgb 255 0 0 is 1\n\trgb 0 255 0 is 2\n\trgb 20 40 250 is 3\nend\n\n"
      "graphics control\n\tdisposal mode 1\n\tdelay 10\n\ttransparent index 3\nend\n\n"
      "image # 1\nimage left 0\nimage top 0\nimage interlaced\nimage bits 12 by 9\n"
      "012301230123\n123012301230\n230123012301\n301230123012\n000011112222\n333322221111\n"
      "012012012012\n321032103210\n111122223333\n\n"
      "image # 2\nimage left 2\nimage top 3\n"
      "image map\n\trgb 200 200 0 is a\n\trgb 0 90 90 is b\nend\n"
      "image bits 5 by 3\nababa\nbbaab\naaaaa\n";
  rztest::TempDir dir;
  rztest::WriteFileText(dir / "g.txt", text);
  const std::string gif = dir / "g.gif";
  const rztest::RunResult built = rztest::Run("gifbuild " + ShellQuote(dir / "g.txt") + " 2>&1 > " + ShellQuote(gif));
  ASSERT_EQ(built.status, 0) << built.output;
  ASSERT_EQ(MagickFrameCount(gif), 2);
  ExpectFramesMatchMagick(gif, dir);
}

TEST(RzGif, ChosenFrameAndFailures) {
  rztest::TempDir dir;
  const std::string gif = dir / "a.gif";
  Convert("-size 8x6 xc:red -size 8x6 xc:lime -size 5x3 xc:blue -set delay 5", gif);
  ASSERT_EQ(MagickFrameCount(gif), 3);

  const std::string png = dir / "one.png";
  rztest::RunResult run = rztest::Run(RzGif() + " " + ShellQuote(gif) + " " + ShellQuote(png) + " --frame 2 2>&1");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(MagickSize(png), "5 3");
  EXPECT_TRUE(MagickRgba(png) == MagickRgba(gif + "[2]"));
  EXPECT_FALSE(rztest::FileExists(NumberedPng(dir / "one", 2)));

  rztest::WriteFileText(dir / "junk.gif", "GIF89a but not really");
  struct Case {
    std::string args;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {ShellQuote(gif) + " " + ShellQuote(png) + " --frame 3", 1, "нет кадра 3 (кадров в файле: 3)"},
      {ShellQuote(dir / "missing.gif") + " " + ShellQuote(png), 1, "missing.gif"},
      {ShellQuote(dir / "junk.gif") + " " + ShellQuote(png), 1, "junk.gif"},
      {ShellQuote(gif), 2, "Использование: rz-gif"},
      {ShellQuote(gif) + " " + ShellQuote(png) + " --frame -1", 2, "Использование: rz-gif"},
      {ShellQuote(gif) + " " + ShellQuote(png) + " --frames 1", 2, "Использование: rz-gif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    run = rztest::Run(RzGif() + " " + c.args + " 2>&1");
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
  }
}

// A file cut anywhere before the end of its last frame's data is damaged: cut inside a sub-block, at the end
// of one (the data looks complete but pixels are missing) or before the block terminator. Only the trailer
// may be missing.
TEST(RzGif, ACutFrameIsDamaged) {
  rztest::TempDir dir;
  const std::string gif = dir / "whole.gif";
  Convert("-size 40x30 gradient:red-blue -colors 64", gif);
  const std::vector<uint8_t> whole = rztest::ReadFileBytes(gif);
  ASSERT_EQ(whole.back(), 0x3B);  // the trailer
  // The first byte of the frame's sub-blocks: past the header, the global colour table, the extensions
  // (label, sub-blocks, terminator), the image descriptor and the code size.
  size_t at = 13 + ((whole[10] & 0x80) ? 3 * (size_t(2) << (whole[10] & 7)) : 0);
  while (at < whole.size() && whole[at] == 0x21) {
    at += 2;
    while (at < whole.size() && whole[at] != 0) at += 1 + whole[at];
    ++at;
  }
  ASSERT_LT(at, whole.size());
  ASSERT_EQ(whole[at], 0x2C);
  ASSERT_EQ(whole[at + 9] & 0x80, 0);  // no local colour table
  const size_t data = at + 11;
  // Cuts at and around every sub-block's edges and through its middle: each kind of cut, without a run of
  // the tool for every byte.
  std::set<size_t> cuts = {whole.size() - 1, whole.size()};
  for (size_t block = data; block < whole.size() && whole[block] != 0; block += 1 + whole[block]) {
    const size_t end = block + 1 + whole[block];
    for (size_t cut : {block, block + 1, block + 2, end - 1, end}) cuts.insert(cut);
    for (size_t cut = block + 3; cut < end; cut += 23) cuts.insert(cut);
  }
  ASSERT_GT(cuts.size(), 10u);
  const std::string png = dir / "out.png";
  for (size_t cut : cuts) {
    ASSERT_LE(cut, whole.size());
    SCOPED_TRACE(cut);
    rztest::WriteFileBytes(dir / "cut.gif", std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
    const rztest::RunResult run =
        rztest::Run(RzGif() + " " + ShellQuote(dir / "cut.gif") + " " + ShellQuote(png) + " 2>&1");
    const bool complete = cut >= whole.size() - 1;
    EXPECT_EQ(run.status, complete ? 0 : 1) << run.output;
    EXPECT_EQ(run.output.find(": данные испорчены") != std::string::npos, !complete) << run.output;
  }
}

// A PNG that would replace the input, by any name (a second spelling, a hard or a symbolic link, the name
// of a descriptor open on it), is refused before anything is written, also as one of the numbered files
// of several frames; a descriptor open for reading alone is refused as the save road refuses it. The input
// stays as it was.
TEST(RzGif, TheOutputMayNotBeTheInput) {
  rztest::TempDir dir;
  const std::string gif = dir / "x.gif", frames = dir / "f.gif", readOnly = dir / "ro.png";
  Convert("-size 6x4 xc:red", gif);
  Convert("-size 6x4 xc:red -size 6x4 xc:blue -set delay 5", frames);
  rztest::WriteFileText(readOnly, "kept");
  ASSERT_EQ(::link(gif.c_str(), (dir / "hard.gif").c_str()), 0);
  ASSERT_EQ(::symlink("x.gif", (dir / "soft.gif").c_str()), 0);
  ASSERT_EQ(::symlink("f.gif", (dir / "f-1.png").c_str()), 0);  // the second frame's file
  const std::vector<uint8_t> before = rztest::ReadFileBytes(gif), framesBefore = rztest::ReadFileBytes(frames);
  const struct {
    std::string in, out, redirect, refused;
    int reason;  // 0: refused as the input
  } cases[] = {
      {gif, gif, "", gif, 0},
      {gif, dir.path() + "/./x.gif", "", dir.path() + "/./x.gif", 0},
      {gif, dir / "hard.gif", "", dir / "hard.gif", 0},
      {gif, dir / "soft.gif", "", dir / "soft.gif", 0},
      {gif, "/proc/self/fd/5", " 5<" + ShellQuote(gif), "/proc/self/fd/5", 0},
      {frames, dir / "f.png", "", dir / "f-1.png", 0},
      {gif, "/dev/fd/3", " 3<" + ShellQuote(readOnly), "/dev/fd/3", EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out + c.redirect);
    const rztest::RunResult r =
        rztest::Run(RzGif() + " " + ShellQuote(c.in) + " " + ShellQuote(c.out) + c.redirect + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.output;
    const std::string refusal = "Не удается открыть файл <" + c.refused + "> для записи.";
    EXPECT_EQ(r.output, c.reason == 0 ? refusal + "\nВыходной файл совпадает с входным.\n"
                                      : refusal + "\n" + std::strerror(c.reason) + "\n");
    EXPECT_EQ(rztest::ReadFileBytes(gif), before);
    EXPECT_EQ(rztest::ReadFileBytes(frames), framesBefore);
    EXPECT_EQ(rztest::ReadFileText(readOnly), "kept");
  }
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(dir.path())).output,
            "f-1.png\nf.gif\nhard.gif\nro.png\nsoft.gif\nx.gif\n");
}

// A PNG that cannot be saved names the file, with the system's reason on the line below: a file on a
// read-only file system (in a mount namespace of the test's own, where that is permitted) and a folder
// that is not there.
TEST(RzGif, AFailedSaveGivesTheSystemsReason) {
  rztest::TempDir dir;
  const std::string gif = dir / "x.gif", mountPoint = dir / "ro";
  Convert("-size 6x4 xc:red", gif);
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
  rztest::RunResult r = rztest::Run(RzGif() + " " + ShellQuote(gif) + " " + ShellQuote(dir / "no/such.png") + " 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Не удается открыть файл <" + (dir / "no/such.png") + "> для записи.\n" + std::strerror(ENOENT) + "\n");

  const std::string png = mountPoint + "/x.png";
  r = rztest::Run("unshare -m --propagation private sh -c " +
                  ShellQuote("mount -t tmpfs -o ro none " + ShellQuote(mountPoint) + " || exit 200; " + RzGif() + " " +
                             ShellQuote(gif) + " " + ShellQuote(png)) +
                  " 2>&1");
  if (r.status == 200 || r.output.find("unshare:") != std::string::npos)
    GTEST_SKIP() << "a mount namespace of its own is not permitted here: " << r.output;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Не удается открыть файл <" + png + "> для записи.\n" + std::strerror(EROFS) + "\n");
}

// Several frames go to numbered files beside the name given: a name that is no regular file (standard
// output and /dev/null by their names, a pipe, a folder) is refused before anything is written, and no
// file such as /dev/stdout-0 appears. One frame chosen still goes through standard output. A frame that
// cannot be saved (its name taken by a folder) ends the run: the frames after it are not written.
TEST(RzGif, SeveralFramesGoOnlyBesideARegularFile) {
  rztest::TempDir dir;
  const std::string gif = dir / "a.gif", fifo = dir / "pipe", folder = dir / "folder";
  Convert("-size 8x6 xc:red -size 8x6 xc:lime -size 5x3 xc:blue -set delay 5", gif);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string refusal =
      "Кадров в файле 3, и они пишутся в отдельные файлы рядом с этим именем, а это не обычный файл: выберите один "
      "кадр ключом --frame N.\n";
  for (const std::string& out : {std::string("/dev/stdout"), std::string("/dev/null"), fifo, folder}) {
    SCOPED_TRACE(out);
    const rztest::RunResult r =
        rztest::Run("{ " + RzGif() + " " + ShellQuote(gif) + " " + ShellQuote(out) + " 2>&1; echo status $?; } | cat");
    EXPECT_EQ(r.output, "Не удается открыть файл <" + out + "> для записи.\n" + refusal + "status 1\n");
    for (int i = 0; i < 3; ++i) {
      const std::string stray = out + "-" + std::to_string(i);
      EXPECT_FALSE(rztest::FileExists(stray)) << stray;
      if (out.rfind("/dev/", 0) == 0) std::remove(stray.c_str());  // what a failing run left in /dev
    }
  }
  EXPECT_EQ(rztest::Run("ls -A " + ShellQuote(dir.path())).output, "a.gif\nfolder\npipe\n");

  rztest::RunResult one = rztest::Run(RzGif() + " " + ShellQuote(gif) + " /dev/stdout --frame 2 | head -c 8 | od -An -tx1");
  EXPECT_EQ(one.output, " 89 50 4e 47 0d 0a 1a 0a\n");

  ASSERT_EQ(::mkdir((dir / "out-0.png").c_str(), 0700), 0);
  const rztest::RunResult r = rztest::Run(RzGif() + " " + ShellQuote(gif) + " " + ShellQuote(dir / "out.png") + " 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output.rfind("Не удается открыть файл <" + (dir / "out-0.png") + "> для записи.\n", 0), 0u) << r.output;
  EXPECT_FALSE(rztest::FileExists(dir / "out-1.png"));
  EXPECT_FALSE(rztest::FileExists(dir / "out-2.png"));
}
