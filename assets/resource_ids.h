/* The ids of the resources built into the executable, one place for all
   of them: the Windows resource script includes this file, the build reads
   it for the resources it embeds in the Linux and web executables, and the
   code names them from here. Plain defines only, so that the resource
   compiler reads it too. */
#ifndef ESCAPEMENT_RESOURCE_IDS_H
#define ESCAPEMENT_RESOURCE_IDS_H

#define FONT_BITMAP_ID 213     /* font.bmp, the glyph atlas */
#define SCANLINE_BITMAP_ID 214 /* scanline.bmp */
#define EMBLEM_BITMAP_ID 226   /* emblem.bmp */
#define LOGO_BITMAP_ID 249     /* logo.bmp */
#define SONG_RESOURCE_ID 244   /* song.xm */
#define ICON_RESOURCE_ID 220   /* escapement.ico, the window's icon (Windows only) */

#endif
