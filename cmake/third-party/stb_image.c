/* stb_image's implementation, compiled once for the from-source build (Debian's libstb carries
   the same in its shared library). */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
