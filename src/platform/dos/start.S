/* The start of VELLUMIX.COM: DOS loads it at offset 100h with CS = DS =
   ES = SS = the PSP, SP near the end of the segment and whatever the last
   program left in the high halves of the 32-bit registers. */
        .code16gcc
        .section .startup, "ax"
        .globl _start
_start:
        cld
        movl    $__stack_top, %esp      /* our own stack, high half zeroed */
        xorl    %ebp, %ebp
        /* DOS does not zero .bss */
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorb    %al, %al
        rep stosb
        /* constructors, if any */
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     1b
2:      calll   dos_main
        movb    $0x4c, %ah              /* terminate with the status in AL */
        int     $0x21

        .text
        .globl dos_exec
/* uint16_t dos_exec(uint16_t program, uint16_t parameter_block) */
dos_exec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %edx          /* program name, DS:DX */
        movl    24(%esp), %ebx          /* parameter block, ES:BX */
        movl    %esp, saved_stack
        movw    $0x4b00, %ax
        int     $0x21
        /* DOS may have changed SS:SP and the high half of ESP. */
        movw    %cs, %dx
        movw    %dx, %ds
        movw    %dx, %es
        movw    %dx, %ss
        movl    saved_stack, %esp
        jc      3f
        xorl    %eax, %eax
        jmp     4f
3:      movzwl  %ax, %eax
4:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .bss
        .balign 4
saved_stack:
        .long   0

        .section .note.GNU-stack, "", @progbits
