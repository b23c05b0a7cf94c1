#!/usr/bin/env python3
"""wait-desktop-painted.py DISPLAY SECONDS: waits until the compositor of DISPLAY
has painted the desktop, at most SECONDS; exit code 0 when it has, 1 when not.

xcompmgr paints the screen (its grey desktop under every window) only when it
first has something to draw: started on a display where no window is mapped, it
leaves the root black until the first window appears, and that window's test
would see the desktop change under it (a picture of the screen taken before the
window showed is then black where the window's transparent pixels show grey).
So when the desktop is still black this maps a 1x1 window in the top left
corner, polls a patch of the desktop beside it until it is no longer black, and
removes the window. Uses libX11 directly: no X client program is needed.
"""
import ctypes
import sys
import time

# The patch polled: clear of the 1x1 window and of Wine's hidden windows.
PATCH_X, PATCH_Y, PATCH_SIZE = 8, 8, 8


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p)]


def main():
    if len(sys.argv) != 3:
        print("usage: wait-desktop-painted.py DISPLAY SECONDS", file=sys.stderr)
        return 2
    deadline = time.monotonic() + float(sys.argv[2])
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetPixel.restype = ctypes.c_ulong
    x.XGetPixel.argtypes = [ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]

    display = x.XOpenDisplay(sys.argv[1].encode())
    if not display:
        print(f"wait-desktop-painted: cannot open display {sys.argv[1]}", file=sys.stderr)
        return 1
    root = x.XDefaultRootWindow(display)

    def painted():
        all_planes, z_pixmap = ctypes.c_ulong(-1).value, 2
        image = x.XGetImage(display, root, PATCH_X, PATCH_Y, PATCH_SIZE, PATCH_SIZE, all_planes, z_pixmap)
        if not image:
            return False
        try:
            return any(x.XGetPixel(image, i, j) & 0xFFFFFF for i in range(PATCH_SIZE) for j in range(PATCH_SIZE))
        finally:
            x.XDestroyImage(image)

    window = 0
    try:
        while not painted():
            if not window:
                window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
                x.XMapWindow(display, window)
                x.XSync(display, 0)
            if time.monotonic() >= deadline:
                print(f"wait-desktop-painted: the desktop of {sys.argv[1]} is still black after {sys.argv[2]} s",
                      file=sys.stderr)
                return 1
            time.sleep(0.05)
        return 0
    finally:
        if window:
            x.XDestroyWindow(display, window)
            x.XSync(display, 0)
        x.XCloseDisplay(display)


if __name__ == "__main__":
    sys.exit(main())
