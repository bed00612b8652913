/*
 * Decodes an in-memory JPEG into 8-bit ARGB with libjpeg. DecodeJpeg checks the start marker and
 * installs an error manager whose exit handler long-jumps instead of ending the process. It then
 * runs Decode between jpeg_create_decompress and jpeg_destroy_decompress, so the decompressor is
 * released whichever way Decode leaves. Results pass back through a shared status, because the
 * jump re-enters Decode at its setjmp.
 */
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "DecodeCommon.h"

namespace tarvex::image {
namespace {

// manager must be the first member: cinfo->err points at manager, and OnError casts that pointer
// back to the whole struct to reach jump.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Discards warnings and messages rather than letting the standard manager print them.
void OnMessage(j_common_ptr) {}

// Trivially destructible state only: the long jump from the error handler
// lands in this frame.
void Decode(jpeg_decompress_struct* cinfo, JpegError* error, const uint8_t* bytes, size_t size,
            const DecodeOptions& options, Image* out, DecodeStatus* status) {
  // Reached again from OnError on any library error; a status already chosen is kept, otherwise
  // Corrupt is reported.
  if (setjmp(error->jump)) {
    if (*status == DecodeStatus::Ok) *status = DecodeStatus::Corrupt;
    return;
  }
  jpeg_mem_src(cinfo, const_cast<unsigned char*>(bytes), static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    *status = DecodeStatus::Truncated;
    return;
  }
  if (cinfo->image_width == 0 || cinfo->image_height == 0) {
    *status = DecodeStatus::BadHeader;
    return;
  }
  if (cinfo->image_width > options.maxDimension || cinfo->image_height > options.maxDimension) {
    *status = DecodeStatus::TooLarge;
    return;
  }
  if (cinfo->jpeg_color_space != JCS_GRAYSCALE && cinfo->jpeg_color_space != JCS_YCbCr &&
      cinfo->jpeg_color_space != JCS_RGB) {
    *status = DecodeStatus::Unsupported;  // CMYK and YCCK
    return;
  }
  uint32_t width = cinfo->image_width, height = cinfo->image_height;
  out->kind = FileKind::Jpeg;
  out->fileFormat = PixelFormat::X8R8G8B8;
  if (options.headerOnly) {
    out->width = width;
    out->height = height;
    out->format = PixelFormat::X8R8G8B8;
    return;
  }
  cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  // Each row buffer holds exactly width*4 bytes, so only three components at the header's size fit
  // the widening loop below.
  if (cinfo->output_components != 3 || cinfo->output_width != width || cinfo->output_height != height) {
    *status = DecodeStatus::Unsupported;
    return;
  }
  if (!detail::AllocateArgb(out, width, height, false)) {
    *status = DecodeStatus::OutOfMemory;
    return;
  }
  while (cinfo->output_scanline < height) {
    // RGB lands at the start of the row; widening it to four bytes from the
    // right end backwards never overwrites a byte not yet read.
    uint8_t* row = out->data.data() + size_t(cinfo->output_scanline) * width * 4;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) {
      *status = DecodeStatus::Truncated;
      return;
    }
    for (uint32_t x = width; x-- > 0;) {
      uint8_t r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
      detail::PutArgb(row + x * 4, r, g, b, 0xff);
    }
  }
}

}  // namespace

DecodeStatus DecodeJpeg(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out) {
  // Requires the FF D8 start-of-image marker followed by the FF of the next marker.
  if (size < 3 || bytes[0] != 0xff || bytes[1] != 0xd8 || bytes[2] != 0xff) return DecodeStatus::NotRecognised;
  jpeg_decompress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnError;
  error.manager.output_message = OnMessage;
  DecodeStatus status = DecodeStatus::Ok;
  jpeg_create_decompress(&cinfo);
  Decode(&cinfo, &error, bytes, size, options, out, &status);
  jpeg_destroy_decompress(&cinfo);
  return status;
}

}  // namespace tarvex::image
