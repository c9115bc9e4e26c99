// setup_start <program> [runs]: the time from starting "<program> /c" to its setup dialog on the
// screen (the X server's MapNotify for its window), over a number of runs on the display in
// $DISPLAY; prints the median, the 90th percentile and the best run in milliseconds. Each run is
// ended with SIGTERM before the next starts.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: setup_start <program> [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "setup_start: no display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            execl(argv[1], argv[1], "/c", static_cast<char*>(nullptr));
            _exit(127);
        }
        bool mapped = false;
        while (!mapped) {
            xcb_generic_event_t* event = xcb_wait_for_event(c);
            if (!event) {
                std::fprintf(stderr, "setup_start: the display went away\n");
                return 1;
            }
            mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        // Drop the unmaps and destroys of the run that ended.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            std::free(event);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("setup dialog on the screen after start, %d runs: median %.1f ms, 90th "
                "percentile %.1f ms, best %.1f ms (target: under 200 ms)\n",
                runs, ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 9 / 10)],
                ms.front());
    xcb_disconnect(c);
    return 0;
}
