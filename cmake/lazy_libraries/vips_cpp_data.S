/* The data of libvips' C++ interface that our code takes before the library is mapped: the
 * inline constructor of vips::VOption stores the class's vtable, which libvips-cpp defines
 * beside the out-of-line destructor. The same vtable and type information as the compiler
 * makes for the class, kept to this program; its destructors are the stubs of the
 * library's own. */
	.section .note.GNU-stack,"",@progbits

	.section .data.rel.ro,"aw"
	.p2align 3
	.globl	_ZTVN4vips7VOptionE
	.hidden	_ZTVN4vips7VOptionE
	.type	_ZTVN4vips7VOptionE, @object
	.size	_ZTVN4vips7VOptionE, 32
_ZTVN4vips7VOptionE:
	.quad	0
	.quad	_ZTIN4vips7VOptionE
	.quad	_ZN4vips7VOptionD1Ev
	.quad	_ZN4vips7VOptionD0Ev

	.p2align 3
	.globl	_ZTIN4vips7VOptionE
	.hidden	_ZTIN4vips7VOptionE
	.type	_ZTIN4vips7VOptionE, @object
	.size	_ZTIN4vips7VOptionE, 16
_ZTIN4vips7VOptionE:
	.quad	_ZTVN10__cxxabiv117__class_type_infoE+16
	.quad	_ZTSN4vips7VOptionE

	.section .rodata
	.globl	_ZTSN4vips7VOptionE
	.hidden	_ZTSN4vips7VOptionE
	.type	_ZTSN4vips7VOptionE, @object
	.size	_ZTSN4vips7VOptionE, 16
_ZTSN4vips7VOptionE:
	.asciz	"N4vips7VOptionE"
