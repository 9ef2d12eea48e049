// frame-check STATE SHOT.rgb: draws, off screen through Mesa, the frame the
// native intro reported it drew ("frame clock %a top %a bottom %a order N",
// the scene's clocks before the frame and the heard order), and compares it
// with a screenshot of the intro's window (640x480, 8-bit RGB, top row
// first). Exit 0 when every pixel is the same, 1 when any differs (with the
// count and the largest difference), 2 on a usage or set-up error.
#include <GL/osmesa.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "scene/scene.h"
#include "player/output/output.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: frame-check STATE SHOT.rgb\n");
        return 2;
    }
    double clock = 0, top = 0, bottom = 0;
    unsigned order = 0;
    if (std::sscanf(argv[1], "frame clock %la top %la bottom %la order %u", &clock, &top, &bottom, &order) != 4) {
        std::fprintf(stderr, "frame-check: cannot read the state \"%s\"\n", argv[1]);
        return 2;
    }
    const int width = 640, height = 480;
    std::vector<uint8_t> shot(size_t(width) * height * 3);
    FILE* file = std::fopen(argv[2], "rb");
    if (!file || std::fread(shot.data(), 1, shot.size(), file) != shot.size()) {
        std::fprintf(stderr, "frame-check: cannot read %d x %d RGB pixels from %s\n", width, height, argv[2]);
        return 2;
    }
    std::fclose(file);

    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
    if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, width, height)) return 2;
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    resizeView(width, height);
    if (!loadTextures()) return 2;
    makeFontLists();
    initSceneState();
    // The heard order, as a ring of one block.
    TimeInfo heard = {static_cast<uint8_t>(order), 0, static_cast<uint8_t>(order), 0, 0};
    blockFrames = 1;
    bufferFrames = 1;
    timeInfos = &heard;
    audibleBlock = 0;
    sceneClock = static_cast<float>(clock);
    scrollTop = static_cast<float>(top);
    scrollBottom = static_cast<float>(bottom);
    drawFrame();
    glFinish();
    timeInfos = nullptr;

    long differing = 0;
    int largest = 0;
    for (size_t i = 0; i < size_t(width) * height; i++) {
        for (int c = 0; c < 3; c++) {
            int drawn = pixels[i * 4 + size_t(2 - c)];
            int difference = std::abs(drawn - int(shot[i * 3 + size_t(c)]));
            if (difference > largest) largest = difference;
            if (difference) {
                differing++;
                break;
            }
        }
    }
    OSMesaDestroyContext(context);
    std::printf("order %u: %ld of %d pixels differ (largest difference %d)\n", order, differing, width * height,
                largest);
    return differing ? 1 : 0;
}
