// Writes the fuzz seed files, one per decoder variant, into the folder given.
#include <png.h>

#include <cstdio>
#include <string>

#include "ImageWriters.h"

using namespace tarvex::image;
using namespace tarvex::image::testing;

// Exits with 2 on wrong usage, with 1 at the first file that cannot be opened or fully written,
// and with 0 once every seed is on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_fuzz_seeds <folder>\n");
    return 2;
  }
  // One 6x5 pattern with alpha feeds every TGA, BMP, PNG and JPEG seed; the DDS seeds build their
  // own seeded levels.
  Pixels p = Pattern(6, 5, true);
  // Pairs an output name with its file bytes, all built in memory before any file is opened.
  struct Seed {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"argb.dds", WriteDds(PixelFormat::A8R8G8B8, 4, 4, 3, false)},
      {"rgb565.dds", WriteDds(PixelFormat::R5G6B5, 6, 2, 1, false)},
      {"l8.dds", WriteDds(PixelFormat::L8, 3, 3, 2, false)},
      {"dxt1.dds", WriteDds(PixelFormat::DXT1, 8, 8, 4, false)},
      {"dxt3.dds", WriteDds(PixelFormat::DXT3, 4, 8, 2, false)},
      {"dxt5-cube.dds", WriteDds(PixelFormat::DXT5, 4, 4, 1, true)},
      {"24.tga", WriteTga(p, 24, false, false)},
      {"32-rle.tga", WriteTga(p, 32, true, true)},
      {"8.bmp", WriteBmp(p, 8, false)},
      {"24.bmp", WriteBmp(p, 24, true)},
      {"32.bmp", WriteBmp(p, 32, false)},
      {"rgba.png", WritePng(p, PNG_COLOR_TYPE_RGBA)},
      {"palette.png", WritePng(p, PNG_COLOR_TYPE_PALETTE)},
      {"grey16-interlaced.png", WritePng(p, PNG_COLOR_TYPE_GRAY, 16, true)},
      {"colour.jpg", WriteJpeg(p, 75)},
      {"grey.jpg", WriteJpeg(p, 75, true)},
  };
  for (const Seed& seed : seeds) {
    // The folder must already exist; the name is joined with a slash and an existing file of that
    // name is overwritten.
    std::string path = std::string(argv[1]) + "/" + seed.name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A short write counts as a failure just like a failed open.
    if (!f || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) != seed.bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    // Files written before a later failure stay in place.
    std::fclose(f);
  }
  return 0;
}
