/*
 * Decodes an in-memory PNG into 8-bit ARGB with libpng. DecodePng checks the signature, creates
 * the read and info structs and hands them to Decode in a PngContext. The context also carries the
 * input cursor and the result status, and libpng reads input only through ReadBytes. Any libpng
 * error reaches OnError, which long-jumps back to the setjmp in Decode, and DecodePng then
 * destroys both structs whichever way Decode returned.
 */
#include <png.h>

#include <csetjmp>

#include "DecodeCommon.h"

namespace tarvex::image {
namespace {

// Everything the error path needs lives here, outside the frame that calls
// setjmp, so nothing with a destructor is skipped by the long jump.
struct PngContext {
  const uint8_t* bytes;
  size_t size;
  // Bytes consumed so far. It stays at or below size, so size - position cannot wrap.
  size_t position;
  // Set by a short read so the error path reports Truncated rather than Corrupt.
  bool ranOut;
  png_structp png;
  png_infop info;
  DecodeStatus status;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (length > ctx->size - ctx->position) {
    ctx->ranOut = true;
    // png_error does not return: it reaches OnError and long-jumps, so the copy below never reads
    // past the input.
    png_error(png, "truncated");
  }
  std::memcpy(out, ctx->bytes + ctx->position, length);
  ctx->position += length;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

void Decode(PngContext* ctx, const DecodeOptions& options, Image* out) {
  png_structp png = ctx->png;
  png_infop info = ctx->info;
  if (setjmp(png_jmpbuf(png))) {
    if (ctx->status == DecodeStatus::Ok) {
      ctx->status = ctx->ranOut ? DecodeStatus::Truncated : DecodeStatus::Corrupt;
    }
    return;
  }
  png_set_read_fn(png, ctx, ReadBytes);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
  if (width > options.maxDimension || height > options.maxDimension) {
    ctx->status = DecodeStatus::TooLarge;
    return;
  }
  bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // A tRNS chunk gives alpha even to colour types without an alpha channel.
  bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || transparency;
  out->kind = FileKind::Png;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    out->fileFormat = PixelFormat::P8;
  } else if (alpha) {
    out->fileFormat = (colourType & PNG_COLOR_MASK_COLOR) ? PixelFormat::A8R8G8B8 : PixelFormat::A8L8;
  } else {
    out->fileFormat = (colourType & PNG_COLOR_MASK_COLOR) ? PixelFormat::R8G8B8 : PixelFormat::L8;
  }
  if (options.headerOnly) {
    out->width = width;
    out->height = height;
    out->format = alpha ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
    return;
  }
  // Every variant becomes 8-bit B, G, R, A bytes.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (!(colourType & PNG_COLOR_MASK_COLOR)) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (transparency) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  png_set_bgr(png);
  // Opaque images get 0xff after B, G and R, so every variant ends with four bytes per texel.
  if (!alpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Confirms the transforms produced exactly 4 bytes per texel before rows go into a buffer sized
  // for that.
  if (png_get_rowbytes(png, info) != size_t(width) * 4) {
    ctx->status = DecodeStatus::Unsupported;
    return;
  }
  if (!detail::AllocateArgb(out, width, height, alpha)) {
    ctx->status = DecodeStatus::OutOfMemory;
    return;
  }
  // With interlace handling each pass reads every row into the same buffer, adding that pass's
  // texels.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, out->data.data() + size_t(y) * width * 4, nullptr);
    }
  }
}

}  // namespace

DecodeStatus DecodePng(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out) {
  if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return DecodeStatus::NotRecognised;
  PngContext ctx{bytes, size, 0, false, nullptr, nullptr, DecodeStatus::Ok};
  ctx.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!ctx.png) return DecodeStatus::OutOfMemory;
  ctx.info = png_create_info_struct(ctx.png);
  if (!ctx.info) {
    png_destroy_read_struct(&ctx.png, nullptr, nullptr);
    return DecodeStatus::OutOfMemory;
  }
  Decode(&ctx, options, out);
  png_destroy_read_struct(&ctx.png, &ctx.info, nullptr);
  return ctx.status;
}

}  // namespace tarvex::image
