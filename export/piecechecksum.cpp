/*
 * Feeds each timed packet into the running SHA-256, its size first and then its bytes.
 */
#include "export/piecechecksum.h"

void PieceChecksum::add(GstBuffer* packet)
{
    if (!GST_BUFFER_PTS_IS_VALID(packet)) return;
    GstMapInfo map;
    if (!gst_buffer_map(packet, &map, GST_MAP_READ)) return;
    guchar size[8];
    // Little-endian size: a 300-byte packet gives 2C 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) size[i] = guchar(uint64_t(map.size) >> (8 * i));
    g_checksum_update(sum, size, sizeof size);
    g_checksum_update(sum, map.data, gssize(map.size));
    gst_buffer_unmap(packet, &map);
}
