// Movie fixtures made by the tests with the ffmpeg command from its own test sources, once
// per test program, in a temporary folder: the old formats (WMV2 with WMA in ASF, MPEG-1 with
// MPEG audio) and the re-encoded ones (H.264 with AAC in MP4, VP9 in WebM), a wide movie for
// the bars, a damaged one and a text file with a movie's name.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class MovieFixtures {
 public:
  static MovieFixtures& Get() {
    static MovieFixtures fixtures;
    return fixtures;
  }
  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  bool Ok() const { return ok_; }

  // Encodes `seconds` of the test picture (or a plain colour) with a tone into `name`.
  bool Make(const std::string& name, const std::string& codecs, double seconds, const std::string& video = "testsrc",
            const std::string& size = "320x240", int rate = 25, bool sound = true) {
    const std::string out = Path(name);
    if (std::filesystem::exists(out)) return true;
    const char sep = video.find('=') == std::string::npos ? '=' : ':';
    std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i " + video + sep + "size=" + size +
                      ":rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds);
    if (sound) cmd += " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + std::to_string(seconds);
    cmd += " " + codecs + " " + out + " 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

 private:
  MovieFixtures() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tpx-movies-XXXXXX";
    ok_ = mkdtemp(pattern.data()) != nullptr;
    dir_ = pattern;
    ok_ = ok_ && Make("op.wmv", "-c:v wmv2 -c:a wmav2 -f asf", 2.0) &&
          Make("op.mpg", "-c:v mpeg1video -c:a mp2 -f mpeg", 2.0) &&
          Make("op.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mp4", 2.0) &&
          Make("op.webm", "-c:v libvpx-vp9 -deadline realtime -c:a libopus -f webm", 1.0) &&
          Make("red-wide.wmv", "-c:v wmv2 -f asf", 1.0, "color=c=red", "320x160", 25, false) &&
          Make("short.wmv", "-c:v wmv2 -c:a wmav2 -f asf", 0.5);
    if (ok_) {
      // The first third of a movie: its header and some packets, then nothing.
      const auto size = std::filesystem::file_size(Path("op.wmv"));
      std::filesystem::copy_file(Path("op.wmv"), Path("cut.wmv"));
      std::filesystem::resize_file(Path("cut.wmv"), size / 3);
      std::ofstream(Path("notes.wmv")) << "This is not a movie, only a text named like one.\n";
    }
  }
  ~MovieFixtures() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
  bool ok_ = false;
};
