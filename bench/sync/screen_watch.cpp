// screen-watch LOG.txt: reads the X display's root window as fast as it can
// (MIT-SHM) until SIGTERM or SIGINT and writes, for each reading, the
// monotonic time in microseconds at the middle of the reading and four pixel
// counts: "TIME BRIGHT CYAN GREEN BLUE". The counts tell the show's phases
// apart from outside the program that draws them: the opening's and the
// greetings' lines are cyan, the credits green, the hint blue, and the
// calibration's flash is white.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

volatile std::sig_atomic_t stopAsked;
extern "C" void askStop(int) { stopAsked = 1; }

long long nowMicroseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

struct Counts {
    long bright, cyan, green, blue;
};

// The text colours of the scene, blended over a dark night picture: only text
// (and the flash) reaches these channel levels.
Counts countPixels(const XImage* image) {
    Counts counts = {0, 0, 0, 0};
    for (int y = 0; y < image->height; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
        for (int x = 0; x < image->width; x++) {
            uint32_t pixel = row[x];
            int r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
            if (r > 220 && g > 220 && b > 220) counts.bright++;
            if (r < 90 && g > 170 && b > 170) counts.cyan++;
            if (g > 110 && r < 70 && b < 70) counts.green++;
            if (b > 170 && r < 70 && g < 70) counts.blue++;
        }
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen-watch LOG.txt\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "screen-watch: no X display with MIT-SHM\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    XWindowAttributes attributes = {};
    XGetWindowAttributes(display, root, &attributes);
    XShmSegmentInfo segment = {};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                    nullptr, &segment, attributes.width, attributes.height);
    if (!image || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "screen-watch: the display is not 32 bits a pixel\n");
        return 1;
    }
    segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    FILE* log = std::fopen(argv[1], "w");
    if (!log) return 1;
    std::signal(SIGTERM, askStop);
    std::signal(SIGINT, askStop);
    while (!stopAsked) {
        long long before = nowMicroseconds();
        if (!XShmGetImage(display, root, image, 0, 0, AllPlanes)) break;
        long long after = nowMicroseconds();
        Counts counts = countPixels(image);
        std::fprintf(log, "%lld %ld %ld %ld %ld\n", (before + after) / 2, counts.bright, counts.cyan, counts.green,
                     counts.blue);
    }
    std::fclose(log);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return 0;
}
