// The editor host on Windows: a top-level window of the host's class whose
// HWND the editor gets, one message loop for it and the editor's child window
// (both live on this thread), the pointer moved with SetCursorPos, and the
// client area read back through the window's device context.
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include "tests/editorhost/HostPlatform.h"

namespace editorhost {

namespace {

constexpr wchar_t kClassName[] = L"WarmDialEditorHost";

COLORREF colourRefOf(std::uint32_t argb) { return RGB((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff); }

LRESULT CALLBACK hostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) return 0;  // the host closes its window itself, after effEditClose
    return DefWindowProcW(window, message, wParam, lParam);
}

BOOL CALLBACK countChild(HWND, LPARAM counter) {
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

class Win32HostWindow final : public HostWindow {
public:
    Win32HostWindow(int width, int height) : width(width), height(height) {
        // Hosts clip their children so that their own painting never covers the editor.
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        RECT outer{0, 0, width, height};
        AdjustWindowRectEx(&outer, style, FALSE, 0);
        window = CreateWindowExW(0, kClassName, L"warmdial-editor-host", style, 20, 20, outer.right - outer.left,
                                 outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!window) return;
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        handleEvents();
    }

    ~Win32HostWindow() override {
        if (window) DestroyWindow(window);
        handleEvents();
    }

    bool valid() const { return window != nullptr; }

    void* systemWindow() const override { return window; }

    void handleEvents() override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void movePointerTo(int x, int y) override {
        POINT where{x, y};
        ClientToScreen(window, &where);
        SetCursorPos(where.x, where.y);
    }

    bool capture(gui::PixelBuffer& image) override {
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = width;
        format.bmiHeader.biHeight = -height;  // rows from the top
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC source = GetDC(window);
        HDC memory = CreateCompatibleDC(source);
        HBITMAP picture = CreateDIBSection(source, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        bool read = false;
        if (memory && picture && bits) {
            HGDIOBJ before = SelectObject(memory, picture);
            read = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY | CAPTUREBLT) != 0;
            GdiFlush();
            if (read) {
                image = gui::PixelBuffer(width, height);
                const auto* row = static_cast<const std::uint32_t*>(bits);  // B, G, R, unused: 0x00RRGGBB
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) image.setPixel(x, y, 0xff000000u | row[y * width + x]);
            }
            SelectObject(memory, before);
        }
        if (picture) DeleteObject(picture);
        if (memory) DeleteDC(memory);
        ReleaseDC(window, source);
        return read;
    }

    int childWindowCount() override {
        int count = 0;
        EnumChildWindows(window, countChild, reinterpret_cast<LPARAM>(&count));
        return count;
    }

private:
    HWND window = nullptr;
    int width, height;
};

class Win32System final : public WindowSystem {
public:
    Win32System() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = hostWindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        background = CreateSolidBrush(colourRefOf(kHostBackground));
        windowClass.hbrBackground = background;
        windowClass.lpszClassName = kClassName;
        registered = RegisterClassExW(&windowClass) != 0;
    }
    ~Win32System() override {
        if (registered) UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
        if (background) DeleteObject(background);
    }

    bool ready() const { return registered; }

    std::unique_ptr<HostWindow> createWindow(int width, int height, std::string& error) override {
        auto window = std::make_unique<Win32HostWindow>(width, height);
        if (!window->valid()) {
            error = "CreateWindowEx failed (Windows error " + std::to_string(GetLastError()) + ")";
            return nullptr;
        }
        return window;
    }

    void sync() override { GdiFlush(); }

private:
    HBRUSH background = nullptr;
    bool registered = false;
};

std::int64_t heapBytesInUse() {
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    }
    std::int64_t total = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += static_cast<std::int64_t>(entry.cbData);
        HeapUnlock(heaps[i]);
    }
    return total;
}

int threadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++count;
    CloseHandle(snapshot);
    return count;
}

// Wine keeps no per-process counts of GDI objects and kernel handles, but the
// live objects can be found: a GDI handle's low word is its slot in the table,
// which GetObjectType accepts alone there, and a new kernel handle takes the
// lowest free slot, which rises with every handle left open.
int liveGdiObjectsBySlot() {
    int count = 0;
    for (UINT_PTR slot = 1; slot < 0x10000; ++slot)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0) ++count;
    return count;
}

int lowestFreeHandleSlot() {
    HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!probe) return -1;
    const int slot = static_cast<int>(reinterpret_cast<UINT_PTR>(probe) / 4);
    CloseHandle(probe);
    return slot;
}

BOOL CALLBACK countOwnWindow(HWND window, LPARAM counter) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

int windowsOfThisProcess() {
    int count = 0;
    EnumWindows(countOwnWindow, reinterpret_cast<LPARAM>(&count));
    // Message-only windows (timers, hidden helpers) are not among the top-level ones.
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr))
        countOwnWindow(window, reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace

bool becomeDpiAware() {
    HMODULE user = GetModuleHandleA("user32.dll");
    if (!user) return false;
    using SetContext = BOOL(WINAPI*)(void*);
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    return set && set(reinterpret_cast<void*>(static_cast<std::intptr_t>(-4)));
}

std::unique_ptr<WindowSystem> WindowSystem::connect(std::string& error) {
    auto system = std::make_unique<Win32System>();
    if (!system->ready()) {
        error = "RegisterClassEx failed (Windows error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return system;
}

ResourceCounts countResources() {
    ResourceCounts counts;
    counts.heapBytes = heapBytesInUse();
    // A process always holds some handles and GDI objects: none means the system keeps no count.
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0)
        counts.handles = static_cast<int>(handles);
    else
        counts.handles = lowestFreeHandleSlot();
    counts.threads = threadsOfThisProcess();
    const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    counts.gdiObjects = gdi > 0 ? static_cast<int>(gdi) : liveGdiObjectsBySlot();
    counts.windows = windowsOfThisProcess();
    return counts;
}

}  // namespace editorhost
