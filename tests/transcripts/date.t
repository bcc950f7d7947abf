# The date and time in local time, as year-month-day hours:minutes:seconds.
filter: s/^[0-9]{4}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$/<date and time>/
--- input
date
time
--- output
        Tessaravault kern 1.09  --  keyed records in a named tree
date
<date and time>
time
<date and time>

