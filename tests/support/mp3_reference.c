/* The reference MP3 decoder for the tests: Debian's libmpg123 (a shared
   library, so this is a small dynamically linked program of its own) decodes
   a file into raw native 16-bit samples, every frame from the first, with no
   gapless trimming. Usage: mp3_reference IN.mp3 OUT.raw */
#include <mpg123.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: mp3_reference IN.mp3 OUT.raw\n");
        return 2;
    }
    int err = 0;
    mpg123_init();
    mpg123_handle* mh = mpg123_new(NULL, &err);
    if (!mh) return 3;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_format_none(mh);
    static const long rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (unsigned i = 0; i < sizeof(rates) / sizeof(rates[0]); i++)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, argv[1]) != MPG123_OK) return 4;
    FILE* out = fopen(argv[2], "wb");
    if (!out) return 5;
    unsigned char buf[16384];
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, buf, sizeof(buf), &done);
        if (done) fwrite(buf, 1, done, out);
        if (r == MPG123_NEW_FORMAT || r == MPG123_OK) continue;
        break;
    }
    fclose(out);
    mpg123_close(mh);
    mpg123_delete(mh);
    return 0;
}
