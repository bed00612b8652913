// Round trips through libpng and libjpeg: catches a header that does not
// match the linked library, a missing zlib, or a broken static build.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

// Interleaved row-major samples of x*16 + y*4 + c*50, wrapped to a byte by the cast; at x 12, y 6,
// c 3 that is 366, stored as 110.
std::vector<uint8_t> Gradient(int width, int height, int channels) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        pixels[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint8_t>(x * 16 + y * 4 + c * 50);
  return pixels;
}

// Compares the version of the loaded library with the one the included header was built for.
TEST(Png, HeaderMatchesLinkedLibrary) { EXPECT_EQ(png_access_version_number(), static_cast<png_uint_32>(PNG_LIBPNG_VER)); }

TEST(Png, RoundTripKeepsEveryPixel) {
  const int width = 13, height = 7;
  std::vector<uint8_t> pixels = Gradient(width, height, 4);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the needed size, which sizes the vector for the real
  // write.
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<uint8_t> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr)) << image.message;
  file.resize(size);

  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&read, file.data(), file.size())) << read.message;
  EXPECT_EQ(read.width, static_cast<png_uint_32>(width));
  EXPECT_EQ(read.height, static_cast<png_uint_32>(height));
  // Set after reading the header so that the finish call converts to RGBA whatever the stored
  // format; the buffer is then 13 * 7 * 4 = 364 bytes.
  read.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr)) << read.message;
  EXPECT_EQ(decoded, pixels);
}

TEST(Png, DamagedDataIsRefused) {
  std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  EXPECT_FALSE(png_image_begin_read_from_memory(&read, garbage.data(), garbage.size()));
  png_image_free(&read);
}

struct JpegErrors {
  // Must stay the first member: info->err points at it, and ExitByJump casts that pointer back to
  // the whole struct to reach jump.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back to the test's
// setjmp.
void ExitByJump(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& pixels, int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Uses the default error manager, so an encoding error here ends the process rather than failing
  // the test.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buffer and grows it as needed; it is copied into the vector and freed once
  // compression is done.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  // Highest quality keeps the decoded gradient within the tolerance of 3 checked by the round
  // trip.
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&pixels[static_cast<size_t>(info.next_scanline) * width]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

TEST(Jpeg, RoundTripStaysCloseToTheSource) {
  const int width = 16, height = 8;
  std::vector<uint8_t> pixels = Gradient(width, height, 1);
  std::vector<uint8_t> file = EncodeJpeg(pixels, width, height);

  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ExitByJump;
  // The explicit form passes the header's version and struct size, which the library checks
  // against its own.
  jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
  // Nonzero only when ExitByJump jumps back; the object is destroyed before the test fails.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    FAIL() << "libjpeg refused its own output";
  }
  jpeg_mem_src(&info, file.data(), file.size());
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&info);
  ASSERT_EQ(info.output_width, static_cast<JDIMENSION>(width));
  ASSERT_EQ(info.output_height, static_cast<JDIMENSION>(height));
  ASSERT_EQ(info.output_components, 1);
  std::vector<uint8_t> decoded(pixels.size());
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &decoded[static_cast<size_t>(info.output_scanline) * width];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_NEAR(decoded[i], pixels[i], 3) << "pixel " << i;
}

TEST(Jpeg, TruncatedHeaderIsReported) {
  std::vector<uint8_t> file = EncodeJpeg(Gradient(8, 8, 1), 8, 8);
  // Twenty bytes leave the header incomplete, so reading it must end through error_exit.
  file.resize(20);
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ExitByJump;
  errors.manager.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&info);
  // Volatile so its value is well defined after control returns through setjmp.
  volatile bool failed = false;
  if (setjmp(errors.jump)) {
    failed = true;
  } else {
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
  }
  // Runs on both paths, so the decompressor is released even after the jump.
  jpeg_destroy_decompress(&info);
  EXPECT_TRUE(failed);
}

}  // namespace
