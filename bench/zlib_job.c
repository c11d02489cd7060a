/* The benchmark's in-process limit for zips: one C process that does the
   job vellumix does and nothing more. For every *.ZIP of the working
   directory (any case), in directory order: the archive's tail read once,
   its central directory walked for the last top-level file_id.diz (any
   case), the member inflated with zlib (or taken stored), its CRC checked,
   at most 64 KiB, folded into the same DESCRIPT.ION entry and appended.
     zlib_job */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include "zip_job.h"

int main(void)
{
    int list = open("DESCRIPT.ION", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    DIR* folder = opendir(".");
    if (list < 0 || folder == NULL) return 1;
    struct dirent* found;
    while ((found = readdir(folder)) != NULL) {
        if (fnmatch("*.ZIP", found->d_name, FNM_CASEFOLD) != 0) continue;
        int file = open(found->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (file < 0) continue;
        long length = read_description(file);
        close(file);
        if (length < 0) continue;
        size_t name = strlen(found->d_name);
        if (name > 255) continue;
        memcpy(entry, found->d_name, name);
        entry[name] = ' ';
        size_t text = fold(member, (size_t)length, entry + name + 1);
        if (text == 0) continue;
        memcpy(entry + name + 1 + text, "\r\n", 2);
        if (write(list, entry, name + text + 3) < 0) return 1;
    }
    closedir(folder);
    return close(list) == 0 ? 0 : 1;
}
