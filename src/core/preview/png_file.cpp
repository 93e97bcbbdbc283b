/*
 * Encodes an 8-bit RGB image as PNG bytes in memory with libpng's simplified write interface. It
 * measures the size first, then writes into a buffer of that size. TPngImage holds the png_image
 * setup and frees it on every exit path.
 */
#include "preview/png_file.h"

#include <png.h>

#include "preview/preview_error.h"

namespace velmora {
namespace {

// The simplified interface keeps its state in png_image; this frees it on every path.
class TPngImage {
  public:
    explicit TPngImage(const TRgbImage& Image) {
        FImage.version = PNG_IMAGE_VERSION;
        FImage.width = static_cast<png_uint_32>(Image.Width);
        FImage.height = static_cast<png_uint_32>(Image.Height);
        FImage.format = PNG_FORMAT_RGB;
    }
    ~TPngImage() { png_image_free(&FImage); }
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;

    png_image* Get() { return &FImage; }
    std::string Error() const { return FImage.message; }

  private:
    // Starts zeroed, so the fields not set in the constructor hold zero.
    png_image FImage{};
};

}  // namespace

std::string EncodePng(const TRgbImage& Image) {
    // Pixels must be tightly packed RGB at three bytes per pixel; a 4x2 image needs exactly 24
    // bytes.
    if (Image.Width < 1 || Image.Height < 1 ||
        Image.Pixels.size() != static_cast<size_t>(Image.Width) * static_cast<size_t>(Image.Height) * 3) {
        throw EPreviewError("Can not write an empty picture as PNG.");
    }
    TPngImage png(Image);
    png_alloc_size_t size = 0;
    // The first call only measures.
    if (!png_image_write_to_memory(png.Get(), nullptr, &size, 0, Image.Pixels.data(), 0, nullptr)) {
        throw EPreviewError("Can not encode the PNG: " + png.Error());
    }
    std::string bytes(size, '\0');
    // A row stride of 0 makes libpng take each row as Width * 3 bytes. size then holds the bytes
    // actually written, and the string is trimmed to it.
    if (!png_image_write_to_memory(png.Get(), bytes.data(), &size, 0, Image.Pixels.data(), 0, nullptr)) {
        throw EPreviewError("Can not encode the PNG: " + png.Error());
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace velmora
