/* The benchmark's one-process peer for the directory search: vellumix's
   work over a file area done by one C process that does nothing more. One
   listing of the working directory gives both the list's spelling
   (DESCRIPT.ION in any case, the first in directory order; a new list is
   descript.ion) and, in directory order, the DOS 8.3 names that match
   *.ZIP in any case. Each of those is lstat'ed (a regular file) and its DOS
   attributes read (Samba's user.DOSATTRIB: a hidden or system file is
   passed over), then given the zip job (zip_job.h) and its entry appended;
   the list is hidden at the end. With --new the list's first words (a
   line's first blank-delimited word, or its first word in double quotes)
   are read once, as far as the list reached, into a hash of DOS names, and
   a name the list holds is passed over before anything is read for it.
     search_job [--new] */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "zip_job.h"

static char** names;
static size_t name_count, name_room;
static char list_name[256] = "";

/* A DOS 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3 more,
   none of those DOS forbids. */
static int dos_name(const char* name)
{
    size_t base = 0, extension = 0;
    int dot = 0;
    for (const unsigned char* p = (const unsigned char*)name; *p != '\0'; ++p) {
        if (*p < 0x20 || strchr(" \"*+,/:;<=>?[\\]|", *p) != NULL) return 0;
        if (*p == '.') {
            if (dot) return 0;
            dot = 1;
        } else if (dot) {
            ++extension;
        } else {
            ++base;
        }
    }
    return base >= 1 && base <= 8 && extension <= 3 && (!dot || extension >= 1);
}

static int is_zip(const char* name)
{
    const char* dot = strrchr(name, '.');
    return dot != NULL && strcasecmp(dot, ".ZIP") == 0;
}

/* The hash of the list's first words, in capitals: open addressing. */
static char (*words)[13];
static size_t word_slots;

static size_t hash_of(const char* word)
{
    uint32_t hash = 2166136261u;
    for (; *word != '\0'; ++word) hash = (hash ^ (unsigned char)*word) * 16777619u;
    return hash & (word_slots - 1);
}

static void add_word(const char* word, size_t length)
{
    char upper[13];
    for (size_t i = 0; i < length; ++i) {
        char c = word[i];
        upper[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    }
    upper[length] = '\0';
    size_t slot = hash_of(upper);
    while (words[slot][0] != '\0') {
        if (strcmp(words[slot], upper) == 0) return;
        slot = (slot + 1) & (word_slots - 1);
    }
    memcpy(words[slot], upper, length + 1);
}

static int listed(const char* name)
{
    char upper[13];
    size_t length = strlen(name);
    for (size_t i = 0; i <= length; ++i)
        upper[i] = name[i] >= 'a' && name[i] <= 'z' ? (char)(name[i] - 'a' + 'A') : name[i];
    for (size_t slot = hash_of(upper); words[slot][0] != '\0'; slot = (slot + 1) & (word_slots - 1))
        if (strcmp(words[slot], upper) == 0) return 1;
    return 0;
}

/* Reads the list's first words into the hash. */
static int read_words(int list)
{
    struct stat status;
    if (fstat(list, &status) != 0) return 0;
    size_t size = (size_t)status.st_size;
    char* text = malloc(size + 1);
    if (text == NULL || pread(list, text, size, 0) != (ssize_t)size) return 0;
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
    for (word_slots = 16; word_slots < 2 * lines; word_slots *= 2) {
    }
    words = calloc(word_slots, sizeof *words);
    if (words == NULL) return 0;
    char* end = memchr(text, 0x1A, size);
    if (end != NULL) size = (size_t)(end - text);
    for (size_t at = 0; at < size;) {
        size_t line_end = at;
        while (line_end < size && text[line_end] != '\n') ++line_end;
        while (at < line_end && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
        int quoted = at < line_end && text[at] == '"';
        if (quoted) ++at;
        char word[13];
        size_t length = 0;
        int fits = 1, closed = !quoted;
        for (; at < line_end; ++at) {
            char c = text[at];
            if (c == '\r') continue;
            if (quoted ? c == '"' : (c == ' ' || c == '\t')) {
                closed = 1;
                break;
            }
            if (length == 12 || c == '\0')
                fits = 0;
            else
                word[length++] = c;
        }
        if (fits && closed && length > 0) add_word(word, length);
        at = line_end + 1;
    }
    free(text);
    return 1;
}

/* Hidden or system in user.DOSATTRIB. */
static int hidden(const char* name)
{
    char value[64];
    ssize_t length = lgetxattr(name, "user.DOSATTRIB", value, sizeof value - 1);
    if (length <= 0) return 0;
    value[length] = '\0';
    return (strtoul(value, NULL, 16) & 0x06) != 0;
}

int main(int argc, char** argv)
{
    int only_new = argc > 1 && strcmp(argv[1], "--new") == 0;
    DIR* folder = opendir(".");
    if (folder == NULL) return 1;
    struct dirent* found;
    while ((found = readdir(folder)) != NULL) {
        const char* name = found->d_name;
        if (list_name[0] == '\0' && strcasecmp(name, "DESCRIPT.ION") == 0) strcpy(list_name, name);
        if (!is_zip(name) || !dos_name(name)) continue;
        if (name_count == name_room) {
            name_room = name_room == 0 ? 1024 : 2 * name_room;
            names = realloc(names, name_room * sizeof *names);
            if (names == NULL) return 1;
        }
        names[name_count++] = strdup(name);
    }
    closedir(folder);
    int list = list_name[0] != '\0' ? open(list_name, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC)
                                    : open("descript.ion", O_RDWR | O_APPEND | O_CREAT | O_EXCL |
                                                               O_NOFOLLOW | O_CLOEXEC, 0666);
    if (list < 0 || (only_new && !read_words(list))) return 1;
    for (size_t i = 0; i < name_count; ++i) {
        const char* name = names[i];
        if (only_new && listed(name)) continue;
        struct stat status;
        if (lstat(name, &status) != 0 || !S_ISREG(status.st_mode) || hidden(name)) continue;
        int file = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) continue;
        long length = read_description(file);
        close(file);
        if (length < 0) continue;
        size_t name_length = strlen(name);
        memcpy(entry, name, name_length);
        entry[name_length] = ' ';
        size_t text = fold(member, (size_t)length, entry + name_length + 1);
        if (text == 0) continue;
        memcpy(entry + name_length + 1 + text, "\r\n", 2);
        if (write(list, entry, name_length + text + 3) < 0) return 1;
    }
    fsetxattr(list, "user.DOSATTRIB", "0x2", 4, 0);
    return close(list) == 0 ? 0 : 1;
}
