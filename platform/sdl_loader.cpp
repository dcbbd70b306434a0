// The program's side of the SDL backend library: the first SdlStart loads libqvf_sdl.so (beside
// the program, else where the build put it) and takes its table of entry points; every Sdl call
// goes through that table. A headless run never gets here, so it never loads SDL.
#ifdef QVF_HAVE_SDL

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/detail/backend.h"

namespace platform_detail {

namespace {

const SdlEntryPoints* g_sdl = nullptr;

// The folder of the running program, with its final '/'; empty when it cannot be read.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    const std::string program(path, static_cast<size_t>(n));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash + 1);
}

const SdlEntryPoints* LoadSdlBackend() {
    if (g_sdl != nullptr) return g_sdl;
    std::string tried;
    void* library = nullptr;
    for (const std::string& path :
         {ProgramFolder() + kSdlLibraryName, std::string(QVF_SDL_LIBRARY_FALLBACK)}) {
        if (path.empty() || path[0] != '/') continue;
        library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) break;
        const char* why = ::dlerror();
        tried += "\n  " + (why != nullptr ? std::string(why) : path + ": cannot be loaded");
    }
    if (library == nullptr) {
        std::fprintf(stderr, "Qarvenfall: the SDL2 window library cannot be loaded:%s\n",
                     tried.c_str());
        return nullptr;
    }
    using Table = const SdlEntryPoints* (*)();
    const auto table = reinterpret_cast<Table>(::dlsym(library, kSdlEntryPointsName));
    const SdlEntryPoints* entries = table != nullptr ? table() : nullptr;
    if (entries == nullptr || entries->size != sizeof(SdlEntryPoints)) {
        std::fprintf(stderr, "Qarvenfall: %s does not match this program.\n", kSdlLibraryName);
        ::dlclose(library);
        return nullptr;
    }
    g_sdl = entries;  // kept loaded until the program ends
    return g_sdl;
}

}  // namespace

// Until the library is loaded (a failed start), each call does nothing and answers nothing.
bool SdlStart() {
    const SdlEntryPoints* sdl = LoadSdlBackend();
    return sdl != nullptr && sdl->start();
}
void SdlStop() {
    if (g_sdl != nullptr) g_sdl->stop();
}
bool SdlCreateWindow(const PlatformWindowSettings& plan) {
    return g_sdl != nullptr && g_sdl->createWindow(plan);
}
void SdlDestroyWindow() {
    if (g_sdl != nullptr) g_sdl->destroyWindow();
}
void SdlBringToFront() {
    if (g_sdl != nullptr) g_sdl->bringToFront();
}
void SdlSetTimer(int milliseconds) {
    if (g_sdl != nullptr) g_sdl->setTimer(milliseconds);
}
bool SdlNextEvent(WindowEvent* event) {
    return g_sdl != nullptr && g_sdl->nextEvent(event);
}
void SdlPostQuit(int exitCode) {
    if (g_sdl != nullptr) g_sdl->postQuit(exitCode);
}
void SdlInvalidate(bool erase) {
    if (g_sdl != nullptr) g_sdl->invalidate(erase);
}
void SdlShowCursor(bool show) {
    if (g_sdl != nullptr) g_sdl->showCursor(show);
}
void SdlPresent() {
    if (g_sdl != nullptr) g_sdl->present();
}
uint64_t SdlNowMs() {
    return g_sdl != nullptr ? g_sdl->nowMs() : 0;
}
int SdlMessageBox(const std::string& text, const std::string& caption, int flags) {
    return g_sdl != nullptr ? g_sdl->messageBox(text, caption, flags) : 0;
}
bool SdlPlayWave(const void* image, uint32_t size) {
    return g_sdl != nullptr && g_sdl->playWave(image, size);
}
void SdlStopSound() {
    if (g_sdl != nullptr) g_sdl->stopSound();
}
void SdlAboutBox(const std::string& title, const std::string& headline, const std::string& text) {
    if (g_sdl != nullptr) g_sdl->aboutBox(title, headline, text);
}
int SdlTextDialog(const std::string& title, const std::string& inText, std::string* outText) {
    return g_sdl != nullptr ? g_sdl->textDialog(title, inText, outText) : 0;
}
bool SdlReadPresentedFrame(std::vector<uint8_t>* rgb, int* width, int* height) {
    return g_sdl != nullptr && g_sdl->readPresentedFrame(rgb, width, height);
}
bool SdlReadWindowPixels(std::vector<uint8_t>* rgb, int* width, int* height) {
    return g_sdl != nullptr && g_sdl->readWindowPixels(rgb, width, height);
}
int SdlMenuBarHeight() {
    return g_sdl != nullptr ? g_sdl->menuBarHeight() : 0;
}
BoxRect SdlLastBoxRect() {
    return g_sdl != nullptr ? g_sdl->lastBoxRect() : BoxRect{};
}
int64_t SdlFramesDrawn() {
    return g_sdl != nullptr ? g_sdl->framesDrawn() : 0;
}

}  // namespace platform_detail

#endif  // QVF_HAVE_SDL
