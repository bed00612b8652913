/*
 * Checks that FileBytes hands back exactly the bytes of the file it loaded. The cases cover a
 * single load, loads split into pieces across threads, reuse of instances and buffers across files
 * of different sizes, and paths that are not readable files. Each test writes its files into a
 * ScratchDir and compares Data over Size with the bytes it wrote. The large-file test also checks
 * when a loaded file can be opened for writing again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "ModelChecks.h"
#include "ModelMemory.h"
#include "TestFiles.h"

namespace {

TEST(FileBytes, ReadsTheWholeFile) {
  ScratchDir dir;
  std::vector<uint8_t> bytes(70000);
  // Mixing in i >> 8 keeps the pattern from repeating every 256 bytes, so a block put at the wrong
  // offset would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  std::string path = dir.Write("data.bin", bytes).string();
  FileBytes file;
  ASSERT_TRUE(file.Load(path.c_str()));
  ASSERT_EQ(file.Size(), bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(file.Data(), file.Data() + file.Size()), bytes);
  EXPECT_EQ(file.Cursor().Size(), bytes.size());

  std::string empty = dir.Write("empty.bin", std::vector<uint8_t>{}).string();
  // The same instance reloads with an empty file, so Size must drop from 70000 to 0.
  ASSERT_TRUE(file.Load(empty.c_str()));
  EXPECT_EQ(file.Size(), 0u);
}

// Large files are read in pieces on several threads; here every file is.
TEST(FileBytes, APieceReadFileIsWhole) {
  SpreadLoads spread(4);
  ScratchDir dir;
  FileBytes file;
  // The sizes sit around 4-byte and 4096-byte boundaries. This way pieces that split unevenly, and
  // files smaller than the number of pieces, are both read.
  for (size_t size : {1, 3, 4, 5, 4097, 70001}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes(size);
    // Adding size makes each file's bytes differ, so bytes left over from the previous load would
    // not match.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 8) + size);
    ASSERT_TRUE(file.Load(dir.Write("piece.bin", bytes).string().c_str()));
    EXPECT_EQ(std::vector<uint8_t>(file.Data(), file.Data() + file.Size()), bytes);
  }
}

TEST(FileBytes, FailsForWhatIsNotAReadableFile) {
  ScratchDir dir;
  FileBytes file;
  EXPECT_FALSE(file.Load((dir.Path() / "missing").string().c_str()));
  // A folder path must fail just as a missing file does.
  EXPECT_FALSE(file.Load(dir.Path().string().c_str()));
  EXPECT_FALSE(file.Load(nullptr));
  // After the failed loads, Size reads 0.
  EXPECT_EQ(file.Size(), 0u);
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
  return bytes;
}

// Buffers are reused between loads and instances; each still holds its own file.
TEST(FileBytes, ReusedBuffersHoldTheirOwnFiles) {
  ScratchDir dir;
  // The files are 600000, 400000 and 90000 bytes, so a load can land in a buffer that held a
  // larger or a smaller file.
  const std::vector<uint8_t> large = Pattern(600000, 1), middle = Pattern(400000, 2), small = Pattern(90000, 3);
  const std::string largePath = dir.Write("large.bin", large).string();
  const std::string middlePath = dir.Write("middle.bin", middle).string();
  const std::string smallPath = dir.Write("small.bin", small).string();
  // Later rounds start with whatever buffers the earlier rounds left to be reused.
  for (int round = 0; round < 3; ++round) {
    FileBytes first, second;
    ASSERT_TRUE(first.Load(largePath.c_str()));
    ASSERT_TRUE(second.Load(middlePath.c_str()));
    EXPECT_EQ(std::vector<uint8_t>(first.Data(), first.Data() + first.Size()), large);
    EXPECT_EQ(std::vector<uint8_t>(second.Data(), second.Data() + second.Size()), middle);
    ASSERT_TRUE(first.Load(smallPath.c_str()));  // a smaller file in the same buffer
    EXPECT_EQ(std::vector<uint8_t>(first.Data(), first.Data() + first.Size()), small);
    ASSERT_TRUE(first.Load(largePath.c_str()));
    EXPECT_EQ(std::vector<uint8_t>(first.Data(), first.Data() + first.Size()), large);
  }
}

// With no kept buffer to read into, Windows maps a large file; nobody can
// write it while the readers look at it, and the next load lets it go.
TEST(FileBytes, ALargeFileMeetingFreshMemoryIsWholeAndHeldAgainstWriters) {
  // Dropping all kept memory means the 3 MiB load (3 << 20) finds no buffer to read into.
  model_memory::ReleaseAll();
  ScratchDir dir;
  const std::vector<uint8_t> large = Pattern(3 << 20, 4), small = Pattern(1000, 5);
  const std::string largePath = dir.Write("large.bin", large).string();
  const std::string smallPath = dir.Write("small.bin", small).string();
  FileBytes file;
  ASSERT_TRUE(file.Load(largePath.c_str()));
  EXPECT_EQ(std::vector<uint8_t>(file.Data(), file.Data() + file.Size()), large);
#ifdef _WIN32
  FILE* writer = std::fopen(largePath.c_str(), "r+b");
  EXPECT_EQ(writer, nullptr) << "written while mapped";
  if (writer) std::fclose(writer);
#endif
  ASSERT_TRUE(file.Load(smallPath.c_str()));
  EXPECT_EQ(std::vector<uint8_t>(file.Data(), file.Data() + file.Size()), small);
  // On every platform, once the next load is done, the large file can be opened for writing again.
  FILE* writer2 = std::fopen(largePath.c_str(), "r+b");
  EXPECT_NE(writer2, nullptr) << "still held after the next load";
  if (writer2) std::fclose(writer2);
  ASSERT_TRUE(file.Load(largePath.c_str()));
  EXPECT_EQ(std::vector<uint8_t>(file.Data(), file.Data() + file.Size()), large);
}

#ifndef _WIN32
TEST(FileBytes, BackslashesSeparateFolders) {
  ScratchDir dir;
  dir.Write("meshes/sub/m.bin", std::string("abc"));
  // Backslashes follow the native folder path, and the load must treat them as folder separators.
  std::string path = dir.Path().string() + "\\meshes\\sub\\m.bin";
  FileBytes file;
  ASSERT_TRUE(file.Load(path.c_str()));
  EXPECT_EQ(file.Size(), 3u);
}
#endif

}  // namespace
