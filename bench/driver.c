/* The benchmark's minimal driver: runs one command per *.ZIP of the working
   directory, in directory order, and waits for each: the least any tool
   that runs an extractor per archive must do. A word "{}" in the command
   stands for the archive's name.
     driver PROGRAM WORD... */
#define _GNU_SOURCE
#include <dirent.h>
#include <fnmatch.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: driver PROGRAM WORD...\n");
        return 2;
    }
    char* words[64];
    int count = argc - 1 < 63 ? argc - 1 : 63;
    DIR* listing = opendir(".");
    if (listing == NULL) return 1;
    struct dirent* entry;
    while ((entry = readdir(listing)) != NULL) {
        if (fnmatch("*.ZIP", entry->d_name, FNM_CASEFOLD) != 0) continue;
        for (int i = 0; i < count; ++i)
            words[i] = strcmp(argv[i + 1], "{}") == 0 ? entry->d_name : argv[i + 1];
        words[count] = NULL;
        pid_t child;
        if (posix_spawnp(&child, words[0], NULL, NULL, words, environ) != 0) return 1;
        int status;
        waitpid(child, &status, 0);
    }
    closedir(listing);
    return 0;
}
