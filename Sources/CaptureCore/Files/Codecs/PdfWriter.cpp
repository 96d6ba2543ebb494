#include "CaptureCore/Files/Codecs/PdfWriter.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "CaptureCore/Files/CaptureFileError.h"
#include "CaptureCore/Files/Codecs/ColorProfiles.h"
#include "CaptureCore/Files/Codecs/PixelConversion.h"
#include "CaptureCore/Files/Codecs/PngCodec.h"

namespace capture::PdfWriter {

namespace {

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw CaptureFileError(CaptureFileError::encodingFailed);
    out.resize(size);
    return out;
}

// Rows prefixed with their PNG filter byte, as /Predictor 15 expects.
std::vector<uint8_t> predicted(const Image& image, int channels) {
    const int w = image.width(), h = image.height();
    const size_t stride = size_t(w) * channels;
    std::vector<uint8_t> out((stride + 1) * h);
    std::vector<uint8_t> row(stride), above(stride);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = image.row(y);
        if (channels == 3) {
            PixelConversion::unpremultiplyToRGB(src, row.data(), size_t(w));
        } else {
            for (int x = 0; x < w; ++x) row[x] = src[x * 4 + 3];
        }
        PngCodec::filterRow(row.data(), y > 0 ? above.data() : nullptr, stride, channels, &out[(stride + 1) * y]);
        row.swap(above);
    }
    return out;
}

class Document {
public:
    void header() { append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }
    void object(int id, const std::string& dictionary) {
        begin(id);
        append(dictionary + "\nendobj\n");
    }
    void stream(int id, std::string dictionary, const std::vector<uint8_t>& data) {
        begin(id);
        append(dictionary.substr(0, dictionary.size() - 2) + "/Length " + std::to_string(data.size()) + " >>\nstream\n");
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        append("\nendstream\nendobj\n");
    }
    std::vector<uint8_t> finish(int rootId) {
        size_t xref = bytes_.size();
        append("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n");
        for (size_t off : offsets_) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            append(line);
        }
        append("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(rootId) +
               " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
        return std::move(bytes_);
    }

private:
    void begin(int id) {
        if (offsets_.size() < size_t(id)) offsets_.resize(size_t(id));
        offsets_[size_t(id) - 1] = bytes_.size();
        append(std::to_string(id) + " 0 obj\n");
    }
    void append(const std::string& s) {
        const size_t at = bytes_.size();
        bytes_.resize(at + s.size());
        std::memcpy(bytes_.data() + at, s.data(), s.size());
    }
    std::vector<uint8_t> bytes_;
    std::vector<size_t> offsets_;
};

}  // namespace

std::vector<uint8_t> onePage(const Image& image, double pageWidth, double pageHeight) {
    if (image.isNull() || !std::isfinite(pageWidth) || !std::isfinite(pageHeight) || pageWidth <= 0 ||
        pageHeight <= 0)
        throw CaptureFileError(CaptureFileError::encodingFailed);
    const int w = image.width(), h = image.height();
    const bool opaque = image.isOpaque();
    std::vector<uint8_t> icc = ColorProfiles::profileBytes(image.colorSpace());
    if (icc.size() >= 20 && std::memcmp(icc.data() + 16, "RGB ", 4) != 0) icc.clear();

    Document pdf;
    pdf.header();
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const std::string W = number(pageWidth), H = number(pageHeight);
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + W + " " + H +
                      "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
    std::string content = "q " + W + " 0 0 " + H + " 0 0 cm /Im0 Do Q\n";
    pdf.stream(4, "<< >>", std::vector<uint8_t>(content.begin(), content.end()));

    const std::string size = " /Width " + std::to_string(w) + " /Height " + std::to_string(h);
    std::string colorSpace = icc.empty() ? "/DeviceRGB" : "7 0 R";
    pdf.stream(5,
               "<< /Type /XObject /Subtype /Image" + size + " /ColorSpace " + colorSpace +
                   " /BitsPerComponent 8 /Interpolate true /Filter /FlateDecode /DecodeParms << /Predictor 15"
                   " /Colors 3 /Columns " + std::to_string(w) + " >>" + (opaque ? "" : " /SMask 6 0 R") + " >>",
               deflate(predicted(image, 3)));
    if (!opaque)
        pdf.stream(6,
                   "<< /Type /XObject /Subtype /Image" + size +
                       " /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate true /Filter /FlateDecode"
                       " /DecodeParms << /Predictor 15 /Colors 1 /Columns " + std::to_string(w) + " >> >>",
                   deflate(predicted(image, 1)));
    if (!icc.empty()) pdf.stream(7, "<< /N 3 /Alternate /DeviceRGB /Filter /FlateDecode >>", deflate(icc));
    return pdf.finish(1);
}

}  // namespace capture::PdfWriter
