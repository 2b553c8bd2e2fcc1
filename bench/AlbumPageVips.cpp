// The peer of bench_album_page: the same 1920 x 1080 page through libvips. The background is scaled
// to the page; the edge template's colour picture and mask are turned for the wide slots and scaled
// once to the edge size; each picture is scaled to its area and laid with its share of the mask as
// alpha, the colour picture with the mask as alpha, all in one `vips composite` (mode over) on the
// background, then written as a binary PPM. Linear kernels, as ours scales linearly.
//
//     bench_album_page_vips <out.ppm> <background.jpg> <edge colour.jp> <edge mask.jp> <picture.ppm> x 9
//     bench_album_page_vips --start   (the process's start-up alone, libvips started)

#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPageW = 1920, kPageH = 1080;

// Every image made here, unreferenced at the end.
std::vector<VipsImage*> g_made;

VipsImage* Keep(VipsImage* image)
{
    if (!image) {
        std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
        std::exit(1);
    }
    g_made.push_back(image);
    return image;
}

VipsImage* Resized(VipsImage* in, int w, int h)
{
    VipsImage* out = nullptr;
    vips_resize(in, &out, static_cast<double>(w) / in->Xsize, "vscale", static_cast<double>(h) / in->Ysize, "kernel",
                VIPS_KERNEL_LINEAR, nullptr);
    Keep(out);
    // Rounding may leave a pixel over: the exact size.
    if (out->Xsize != w || out->Ysize != h) {
        VipsImage* exact = nullptr;
        vips_embed(out, &exact, 0, 0, w, h, "extend", VIPS_EXTEND_COPY, nullptr);
        out = Keep(exact);
    }
    return out;
}

// w x h fitted into bw x bh, as the album fits pictures.
void Fit(int w, int h, int bw, int bh, int* fw, int* fh)
{
    if (static_cast<long long>(h) * bw > static_cast<long long>(w) * bh)
        *fh = bh, *fw = static_cast<int>((static_cast<long long>(w) * bh + h / 2) / h);
    else
        *fw = bw, *fh = static_cast<int>((static_cast<long long>(h) * bw + w / 2) / w);
}

} // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        return 1;
    if (argc == 2 && std::string(argv[1]) == "--start") {
        vips_shutdown();
        return 0;
    }
    if (argc != 14) {
        std::fprintf(stderr, "usage: bench_album_page_vips <out.ppm> <background.jpg> <edge colour.jp> <edge mask.jp> <picture.ppm> x 9\n");
        return 2;
    }
    VipsImage* background = Resized(Keep(vips_image_new_from_file(argv[2], "access", VIPS_ACCESS_SEQUENTIAL, nullptr)), kPageW, kPageH);
    VipsImage* colourFile = Keep(vips_image_new_from_file(argv[3], nullptr));
    VipsImage* maskFile = Keep(vips_image_new_from_file(argv[4], nullptr));

    std::vector<VipsImage*> layers{background};
    std::vector<int> xs{0}, ys{0};
    VipsImage* colourLayer = nullptr;
    VipsImage* mask = nullptr;
    int ew = 0, eh = 0;
    for (int i = 0; i < 9; ++i) {
        VipsImage* picture = Keep(vips_image_new_from_file(argv[5 + i], "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
        const int left = 45 + (i % 3) * 630, top = 30 + (i / 3) * 350, sw = 570, sh = 320;
        int w = 0, h = 0;
        Fit(picture->Xsize, picture->Ysize, sw, sh, &w, &h);
        const int ex = left + (sw - w) / 2, ey = top + (sh - h) / 2;
        if (!mask || w != ew || h != eh) {
            // The edge's pictures at the edge size, turned for a wide edge; once for equal slots.
            ew = w, eh = h;
            VipsImage *c = colourFile, *m = maskFile;
            if (ew > eh) {
                VipsImage *rc = nullptr, *rm = nullptr;
                vips_rot90(colourFile, &rc, nullptr);
                vips_rot90(maskFile, &rm, nullptr);
                c = Keep(rc), m = Keep(rm);
            }
            VipsImage* band = nullptr;
            vips_extract_band(Resized(m, ew, eh), &band, 0, nullptr);
            mask = Keep(band);
            VipsImage* joined = nullptr;
            vips_bandjoin2(Resized(c, ew, eh), mask, &joined, nullptr);
            colourLayer = Keep(joined);
        }
        const int inset = std::min(ew, eh) * 10 / 200;
        int pw = 0, ph = 0;
        Fit(picture->Xsize, picture->Ysize, ew - 2 * inset, eh - 2 * inset, &pw, &ph);
        const int px = (ew - pw) / 2, py = (eh - ph) / 2;
        // The picture shows where the mask is above the middle band: alpha (m - 128) x 2.
        VipsImage *part = nullptr, *alpha = nullptr, *alpha8 = nullptr, *joined = nullptr;
        vips_extract_area(mask, &part, px, py, pw, ph, nullptr);
        vips_linear1(Keep(part), &alpha, 2.0, -256.0, nullptr);
        vips_cast(Keep(alpha), &alpha8, VIPS_FORMAT_UCHAR, nullptr);
        vips_bandjoin2(Resized(picture, pw, ph), Keep(alpha8), &joined, nullptr);
        layers.push_back(colourLayer), xs.push_back(ex), ys.push_back(ey);
        layers.push_back(Keep(joined)), xs.push_back(ex + px), ys.push_back(ey + py);
    }
    std::vector<int> modes(layers.size() - 1, VIPS_BLEND_MODE_OVER);
    VipsArrayInt* x = vips_array_int_new(xs.data() + 1, static_cast<int>(xs.size()) - 1);
    VipsArrayInt* y = vips_array_int_new(ys.data() + 1, static_cast<int>(ys.size()) - 1);
    VipsImage *page = nullptr, *rgb = nullptr, *bytes = nullptr;
    vips_composite(layers.data(), &page, static_cast<int>(layers.size()), modes.data(), "x", x, "y", y, nullptr);
    vips_extract_band(Keep(page), &rgb, 0, "n", 3, nullptr);
    vips_cast(Keep(rgb), &bytes, VIPS_FORMAT_UCHAR, nullptr);
    const int failed = vips_image_write_to_file(Keep(bytes), argv[1], nullptr);
    if (failed)
        std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
    vips_area_unref(VIPS_AREA(x));
    vips_area_unref(VIPS_AREA(y));
    for (VipsImage* image : g_made)
        g_object_unref(image);
    vips_shutdown();
    return failed ? 1 : 0;
}
