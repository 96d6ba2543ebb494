#include "Fixtures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>
#include <zlib.h>
// jpeglib.h needs FILE and size_t first.
#include <cstdio>
#include <jpeglib.h>
#include <gif_lib.h>
#include <libexif/exif-data.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>

#include "CaptureCore/Shared/AppFolders.h"
#include "CaptureCore/Shared/Diagnostics.h"
#include "Support/LargestAllocation.h"

namespace capture::test {

void Rgba::set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

Rgba Rgba::filled(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Rgba out{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.set(x, y, r, g, b, a);
    return out;
}

Rgba Rgba::halves(int w, int h, const uint8_t left[3], const uint8_t right[3]) {
    Rgba out = filled(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = x < w / 2 ? left : right;
            out.set(x, y, c[0], c[1], c[2]);
        }
    return out;
}

Image toImage(const Rgba& rgba, double scale) {
    ImageBuffer b(rgba.width, rgba.height);
    for (int y = 0; y < rgba.height; ++y)
        for (int x = 0; x < rgba.width; ++x) {
            const uint8_t* p = &rgba.pixels[(size_t(y) * rgba.width + x) * 4];
            b.setStraightRGBA(x, y, p[0], p[1], p[2], p[3]);
        }
    return Image(std::move(b), ColorSpace::sRGB(), scale);
}

namespace {

void append(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    };
    be32(static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::vector<uint8_t> pngBytes(const Rgba& rgba, const std::vector<uint8_t>& icc, uint32_t ppm, bool gray) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed");
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, rgba.width, rgba.height, 8, gray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!icc.empty())
        png_set_iCCP(png, info, "test", 0, icc.data(), static_cast<png_uint_32>(icc.size()));
    if (ppm) png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(rgba.width) * 4);
    for (int y = 0; y < rgba.height; ++y) {
        const uint8_t* src = &rgba.pixels[size_t(y) * rgba.width * 4];
        if (gray) {
            for (int x = 0; x < rgba.width; ++x) row[x] = src[x * 4 + 1];
        } else {
            std::memcpy(row.data(), src, row.size());
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> pngWithHeaderOnly(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    uint8_t raw[64] = {0};
    uLongf len = compressBound(sizeof raw);
    std::vector<uint8_t> z(len);
    compress(z.data(), &len, raw, sizeof raw);
    z.resize(len);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> blackBilevelPng(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // 1-bit grey
    chunk(out, "IHDR", ihdr);
    // Filter byte 0 and zero bits on every row, deflated as it goes: a few KB per 100 MB of rows.
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<uint8_t> row(1 + (size_t(width) + 7) / 8, 0);
    std::vector<uint8_t> idat, buffer(1 << 16);
    for (uint32_t y = 0; y <= height; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(out, "IDAT", idat);
    chunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> jpegBytes(const Rgba& rgba, int orientation, size_t exifPadding) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = rgba.width;
    cinfo.image_height = rgba.height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation > 0) {
        ExifData* ed = exif_data_new();
        exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
        exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_MOTOROLA);
        ExifEntry* e = exif_entry_new();
        exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
        exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
        exif_set_short(e->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(orientation));
        exif_entry_unref(e);
        if (exifPadding > 0) {
            ExifEntry* d = exif_entry_new();
            exif_content_add_entry(ed->ifd[EXIF_IFD_0], d);
            exif_entry_initialize(d, EXIF_TAG_IMAGE_DESCRIPTION);
            ExifMem* mem = exif_mem_new_default();
            d->data = static_cast<unsigned char*>(exif_mem_alloc(mem, static_cast<ExifLong>(exifPadding)));
            std::memset(d->data, 'x', exifPadding - 1);
            d->data[exifPadding - 1] = 0;
            d->size = static_cast<unsigned>(exifPadding);
            d->components = static_cast<unsigned long>(exifPadding);
            d->format = EXIF_FORMAT_ASCII;
            exif_mem_unref(mem);
            exif_entry_unref(d);
        }
        unsigned char* exif = nullptr;
        unsigned int exifLen = 0;
        exif_data_save_data(ed, &exif, &exifLen);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, exifLen);
        std::free(exif);
        exif_data_unref(ed);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgba.pixels[size_t(cinfo.next_scanline) * rgba.width * 4]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    return out;
}

std::vector<uint8_t> cmykJpegBytes(int width, int height, const uint8_t cmyk[4], const std::vector<uint8_t>& icc,
                                   bool adobe) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!icc.empty()) jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < 4; ++k) row[size_t(x) * 4 + size_t(k)] = adobe ? uint8_t(255 - cmyk[k]) : cmyk[k];
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    return out;
}

std::vector<uint8_t> tiffBytes(const std::vector<Rgba>& pages, int orientation) {
    std::string path = std::filesystem::temp_directory_path().string() + "/brisklet-fixture-XXXXXX";
    int fd = mkstemp(path.data());
    close(fd);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    for (const auto& page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
        std::vector<uint8_t> row(size_t(page.width) * 3);
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x)
                std::memcpy(&row[x * 3], &page.pixels[(size_t(y) * page.width + x) * 4], 3);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    auto bytes = readFile(path);
    std::filesystem::remove(path);
    return bytes;
}

std::vector<uint8_t> webpLosslessBytes(const Rgba& rgba) {
    uint8_t* out = nullptr;
    size_t n = WebPEncodeLosslessRGBA(rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4, &out);
    std::vector<uint8_t> bytes(out, out + n);
    WebPFree(out);
    return bytes;
}

std::vector<uint8_t> webpLossyBytes(const Rgba& rgba, float quality) {
    uint8_t* out = nullptr;
    size_t n = WebPEncodeRGBA(rgba.pixels.data(), rgba.width, rgba.height, rgba.width * 4, quality, &out);
    std::vector<uint8_t> bytes(out, out + n);
    WebPFree(out);
    return bytes;
}

namespace {
int appendGif(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}
}  // namespace

std::vector<uint8_t> gifBytes(int w, int h, const uint8_t first[3], const uint8_t second[3]) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGif, &error);
    GifColorType colors[4] = {{0, 0, 0}, {first[0], first[1], first[2]}, {second[0], second[1], second[2]}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, 2, 0, map);
    for (int frame = 0; frame < 2; ++frame) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 10, frame == 0 ? 0 : NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
        EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
        std::vector<GifPixelType> line(w);
        for (int y = 0; y < h; ++y) {
            // Frame one: the top half transparent (index 0), the bottom half colour 1.
            for (int x = 0; x < w; ++x) line[x] = frame == 0 ? (y < h / 2 ? 0 : 1) : 2;
            EGifPutLine(gif, line.data(), w);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<uint8_t> iccProfile(const double c[9], double gamma, const char* space) {
    std::vector<uint8_t> b(128, 0);
    auto u32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    };
    auto s15 = [&](double v) { u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536)))); };
    const bool grayProfile = std::strcmp(space, "GRAY") == 0;
    const char* sigs[] = {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
    const int tags = grayProfile ? 1 : 6;
    u32(tags);
    size_t table = b.size();
    b.resize(table + tags * 12);
    auto put32 = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (24 - 8 * i));
    };
    std::vector<std::pair<size_t, size_t>> where;
    if (!grayProfile) {
        for (int i = 0; i < 3; ++i) {
            size_t at = b.size();
            b.insert(b.end(), {'X', 'Y', 'Z', ' ', 0, 0, 0, 0});
            s15(c[i * 3]), s15(c[i * 3 + 1]), s15(c[i * 3 + 2]);
            where.emplace_back(at, b.size() - at);
        }
    }
    size_t curve = b.size();
    b.insert(b.end(), {'c', 'u', 'r', 'v', 0, 0, 0, 0});
    u32(1024);
    for (int i = 0; i < 1024; ++i) {
        double x = i / 1023.0;
        double y = gamma > 0 ? std::pow(x, gamma) : (x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
        b.push_back(uint8_t(std::lround(y * 65535) >> 8));
        b.push_back(uint8_t(std::lround(y * 65535) & 0xFF));
    }
    size_t curveSize = b.size() - curve;
    for (int i = 0; i < tags; ++i) {
        size_t e = table + i * 12;
        const char* sig = grayProfile ? "kTRC" : sigs[i];
        std::memcpy(&b[e], sig, 4);
        bool isCurve = grayProfile || i >= 3;
        put32(e + 4, static_cast<uint32_t>(isCurve ? curve : where[i].first));
        put32(e + 8, static_cast<uint32_t>(isCurve ? curveSize : where[i].second));
    }
    put32(0, static_cast<uint32_t>(b.size()));
    put32(8, 0x02100000);
    std::memcpy(&b[12], "mntr", 4);
    std::memcpy(&b[16], space, 4);
    std::memcpy(&b[20], "XYZ ", 4);
    std::memcpy(&b[36], "acsp", 4);
    put32(68, 0xF6D6), put32(72, 0x10000), put32(76, 0xD32D);  // D50
    return b;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int logLinesContaining(const std::string& needle) {
    Diagnostics::shared().flush();
    int count = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Diagnostics::shared().folder(), ec)) {
        if (e.path().extension() != ".log") continue;
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line))
            if (line.find(needle) != std::string::npos) ++count;
    }
    return count;
}

long peakGrowthMegabytesOf(const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        long pages = 0, residentPages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &residentPages) != 2) residentPages = 0;
            std::fclose(f);
        }
        const long before = residentPages * (sysconf(_SC_PAGESIZE) / 1024);  // KB
        work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        long mb = (usage.ru_maxrss - before) / 1024;
        ssize_t written = write(fds[1], &mb, sizeof mb);
        _exit(written == sizeof mb ? 0 : 1);
    }
    close(fds[1]);
    long mb = -1;
    if (read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? mb : -1;
}

int run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool near(PixelBGRA p, uint8_t r, uint8_t g, uint8_t b, int t) {
    return std::abs(p.r - r) <= t && std::abs(p.g - g) <= t && std::abs(p.b - b) <= t;
}

}  // namespace capture::test
