#pragma once
// The capture-window API that the capture control is written against: a driver list by index,
// capture windows named by handles, and synchronous messages to them. Every call dispatches to
// the installed CaptureBackend.

#include <cstdint>

class QWidget;

// The capture-window API's own names.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
using BOOL = std::int32_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPBYTE = unsigned char*;

// A capture window handle: an id that IsWindow() checks. It is never dereferenced, so a
// destroyed or unknown handle is harmless.
enum class HWND : std::uintptr_t {};
inline constexpr HWND NullHwnd{};

inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_CAP_SET_CALLBACK_FRAME = WM_USER + 5;
inline constexpr UINT WM_CAP_DRIVER_CONNECT = WM_USER + 10;
inline constexpr UINT WM_CAP_DRIVER_DISCONNECT = WM_USER + 11;
inline constexpr UINT WM_CAP_DRIVER_GET_CAPS = WM_USER + 14;
// Answers 1 once the file is written and 0 when there was nothing to write (no camera, no
// frame); a write that failed answers the system's error number, negated.
inline constexpr UINT WM_CAP_FILE_SAVEDIBA = WM_USER + 25;
inline constexpr UINT WM_CAP_DLG_VIDEOFORMAT = WM_USER + 41;
inline constexpr UINT WM_CAP_DLG_VIDEOSOURCE = WM_USER + 42;
inline constexpr UINT WM_CAP_DLG_VIDEODISPLAY = WM_USER + 43;
inline constexpr UINT WM_CAP_SET_PREVIEW = WM_USER + 50;
inline constexpr UINT WM_CAP_SET_OVERLAY = WM_USER + 51;
inline constexpr UINT WM_CAP_SET_PREVIEWRATE = WM_USER + 52;
inline constexpr UINT WM_CAP_GET_STATUS = WM_USER + 54;

inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;

// 32-bit handle fields keep the structures at the sizes the messages pass in wParam.
using CAPHANDLE32 = std::uint32_t;

struct CAPDRIVERCAPS {
    UINT wDeviceIndex;
    BOOL fHasOverlay;
    BOOL fHasDlgVideoSource;
    BOOL fHasDlgVideoFormat;
    BOOL fHasDlgVideoDisplay;
    BOOL fCaptureInitialized;
    BOOL fDriverSuppliesPalettes;
    CAPHANDLE32 hVideoIn;
    CAPHANDLE32 hVideoOut;
    CAPHANDLE32 hVideoExtIn;
    CAPHANDLE32 hVideoExtOut;
};
static_assert(sizeof(CAPDRIVERCAPS) == 44);

struct CAPPOINT {
    std::int32_t x;
    std::int32_t y;
};

struct CAPSTATUS {
    UINT uiImageWidth;
    UINT uiImageHeight;
    BOOL fLiveWindow;
    BOOL fOverlayWindow;
    BOOL fScale;
    CAPPOINT ptScroll;
    BOOL fUsingDefaultPalette;
    BOOL fAudioHardware;
    BOOL fCapFileExists;
    DWORD dwCurrentVideoFrame;
    DWORD dwCurrentVideoFramesDropped;
    DWORD dwCurrentWaveSamples;
    DWORD dwCurrentTimeElapsedMS;
    CAPHANDLE32 hPalCurrent;
    BOOL fCapturingNow;
    DWORD dwReturn;
    UINT wNumVideoAllocated;
    UINT wNumAudioAllocated;
};
static_assert(sizeof(CAPSTATUS) == 76);

struct VIDEOHDR {
    LPBYTE lpData;
    DWORD dwBufferLength;
    DWORD dwBytesUsed;
    DWORD dwTimeCaptured;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD_PTR dwReserved[4];
};

// The frame callback a capture window calls for every preview frame.
using CAPVIDEOCALLBACK = LRESULT (*)(HWND hWnd, VIDEOHDR* lpVHdr);

// Writes the name of driver wDriverIndex (NUL-terminated) into lpszName; non-zero when a
// driver exists at that index.
BOOL capGetDriverDescriptionA(UINT wDriverIndex, char* lpszName, int cbName, char* lpszVer,
                              int cbVer);
// A new visible child capture window of hwndParent, or NullHwnd.
HWND capCreateCaptureWindowA(const char* lpszWindowName, DWORD dwStyle, int x, int y, int nWidth,
                             int nHeight, QWidget* hwndParent, int nID);
BOOL IsWindow(HWND hWnd);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL DestroyWindow(HWND hWnd);
// NOLINTEND(readability-identifier-naming)
