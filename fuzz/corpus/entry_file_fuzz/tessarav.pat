SQLite format 3

%PDF-

‰PNG

GIF8

ÿØÿ

ELF

7z¼¯'

ý7zXZ

BZh

‹

PK

Rar!

ÐÏà

RIFF

OggS

ID3

fLaC

{\rtf

<?xml

<!DOCTYPE html

<!doctype html

<html

<HTML

%!PS

#!

rem 

REM 

Rem 

endscript

echo 

.zoz

.voz

.ZOZ

.VOZ

ï»¿

. 

, 

s 

t 

n 

a 

o 

r 

y 

l 

£¬

¡£

µÄ

ï¼Œ

ã€‚

çš„

is an SQLite database, not a container.

is a PDF document, not a container.

is a PNG image, not a container.

is a GIF image, not a container.

is a JPEG image, not a container.

is an ELF program or library, not a container.

is a 7z archive, not a container.

is an xz-compressed file, not a container.

is a bzip2-compressed file, not a container.

is a gzip-compressed file, not a container.

is a ZIP archive (or packed as one, like .docx or .jar), not a container.

is a RAR archive, not a container.

is an old Microsoft Office document (.doc, .xls, .ppt), not a container.

is a RIFF file (WAV sound, AVI video or WebP image), not a container.

is an Ogg sound or video file, not a container.

is an MP3 sound file, not a container.

is a FLAC sound file, not a container.

is an RTF document, not a container.

is an XML document, not a container.

is an HTML page, not a container.

is an HTML page, not a container.

is an HTML page, not a container.

is an HTML page, not a container.

is a PostScript document, not a container.

is a script for the system shell, not a container.

looks like a script of commands: run it with run, not open.

looks like a script of commands: run it with run, not open.

looks like a script of commands: run it with run, not open.

looks like a script of commands: run it with run, not open.

looks like a script of commands: run it with run, not open.

looks like a script of commands: run it with run, not open.

looks like a script of commands: run it with run, not open.

looks like a script of commands: run it with run, not open.

looks like a script of commands: run it with run, not open.

is a text file (UTF-8), not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.

looks like a text file, not a container.