/* The benchmark's stand-in extractor: leaves a fixed three-line FILE_ID.DIZ
   in the working directory and ends, as cheaply as a program can. */
#include <fcntl.h>
#include <unistd.h>

int main(void)
{
    static const char description[] = "Benchmark tool 1.0\r\nDoes one thing\r\nand does it well.\r\n";
    int file = open("FILE_ID.DIZ", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return 1;
    ssize_t written = write(file, description, sizeof description - 1);
    close(file);
    return written == (ssize_t)(sizeof description - 1) ? 0 : 1;
}
