POST
/System/Soards.php
application/x-www-form-urlencoded
uID=dev.Lead&tag=dev.Lead&game=Blockbout&cat=1&score=120&vcode=9515