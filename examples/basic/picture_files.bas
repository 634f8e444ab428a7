' Sprites from picture files, and text. The rover, the coin and the rock are
' files of examples/picture_files (made by examples/make_pictures.py):
' LoadPicture reads them, PNG or BMP, their transparent pixels turned white,
' which sprites leave out. The PaintTile handler draws the ground picture
' into each tile with DrawPicture and writes the tile's column and row on it
' with DrawString; the coins collected are text drawn into the picture of a
' sprite. The rover drives round the field itself until an arrow key is
' pressed; then the arrow keys drive it.
'
'   ./scripts/demo.sh --script examples/basic/picture_files.bas            headless, the rover drives itself
'   ./scripts/demo.sh --script examples/basic/picture_files.bas --window   press an arrow key to drive

Window Main 320, 240
  Control Surface1 As SpriteSurface 0, 0, 320, 240
End Window

Const Speed = 3
' The round the rover drives by itself: the corners of its path.
Const Left = 16, Top = 40, Right = 288, Bottom = 204

' Paths are taken from the script's folder. The tile picture is read before
' the window opens, for the tiles painted then.
Dim ground As Picture = LoadPicture("../picture_files/ground.png")
Dim rover As Sprite, coin As Sprite, counter As Sprite
Dim coins As Integer
Dim driving As Boolean = True
Dim dx As Integer, dy As Integer ' the rover's way this frame

' The generator of the C++ form, seed = 1103515245 * seed + 12345 with
' 32-bit wrap-around, kept as two 16-bit halves (an Integer that overflows
' is an error, never a wrap); its high half modulo the range.
Dim seedHigh As Integer = 0, seedLow As Integer = 7

Function Random(range As Integer) As Integer
  Const AHigh = &h41C6, ALow = &h4E6D
  Dim low As Integer = ALow * seedLow + 12345
  seedHigh = (low \ 65536 + (AHigh * seedLow) Mod 65536 + (ALow * seedHigh) Mod 65536) Mod 65536
  seedLow = low Mod 65536
  Return seedHigh Mod range
End Function

' A place on the rover's round, from the game's own random numbers.
Sub PlaceOnRound(s As Sprite)
  Const Across = Right - Left, Down = Bottom - Top
  Dim along As Integer = Random(2 * Across + 2 * Down)
  Dim x As Integer = Left, y As Integer = Bottom - (along - 2 * Across - Down)
  If along < Across Then
    x = Left + along
    y = Top
  ElseIf along - Across < Down Then
    x = Right
    y = Top + along - Across
  ElseIf along - Across - Down < Across Then
    x = Right - (along - Across - Down)
    y = Bottom
  End If
  s.X = x + 3 ' the coin's middle on the rover's
  s.Y = y + 2
End Sub

' The counter's picture: its size measured from the text.
Function CoinsPicture() As Picture
  Dim text As String = "Coins " & Str(coins)
  Dim ruler As Graphics = New Picture(1, 1).Graphics
  ruler.TextSize = 14
  Dim p As Picture = New Picture(ruler.StringWidth(text) + 10, ruler.TextHeight + 6)
  Dim g As Graphics = p.Graphics
  g.ForeColor = &h283040
  g.FillRect 0, 0, p.Width, p.Height
  g.ForeColor = &hF0BE28
  g.TextSize = 14
  g.DrawString text, 5, 3 + g.TextAscent
  Return p
End Function

' 1 when the key is held, else 0.
Function Pressed(code As Integer) As Integer
  If Surface1.KeyTest(code) Then Return 1
  Return 0
End Function

' By itself the rover drives clockwise round the path.
Sub Drive()
  Dim x As Integer = rover.X, y As Integer = rover.Y
  dx = 0
  dy = 0
  If y <= Top And x < Right Then
    dx = 1
  ElseIf x >= Right And y < Bottom Then
    dy = 1
  ElseIf y >= Bottom And x > Left Then
    dx = -1
  Else
    dy = -1
  End If
End Sub

Sub Surface1_NextFrame()
  If Surface1.KeyTest(Key.Escape) Then Surface1.Stop
  dx = Pressed(Key.Right) - Pressed(Key.Left)
  dy = Pressed(Key.Down) - Pressed(Key.Up)
  If dx <> 0 Or dy <> 0 Then driving = False
  If driving Then Drive
  rover.X = rover.X + Speed * dx
  rover.Y = rover.Y + Speed * dy
End Sub

Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  Dim other As Sprite = s1
  If s1 Is rover Then other = s2
  If Not (other Is coin) Then Exit Sub
  coins = coins + 1
  PlaceOnRound coin
  counter.Image = CoinsPicture() ' the sprite holds it
End Sub

Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  g.DrawPicture ground, 0, 0
  g.ForeColor = &h8C7846
  g.TextSize = 9
  g.DrawString Str(xpos) & "," & Str(ypos), 3, 61
End Sub

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  rover = Surface1.NewSprite(LoadPicture("../picture_files/rover.png"), Left, Top)
  rover.Group = 1
  rover.Priority = 10
  coin = Surface1.NewSprite(LoadPicture("../picture_files/coin.png"), 0, 0)
  coin.Group = 2
  PlaceOnRound coin
  Dim rock As Picture = LoadPicture("../picture_files/rock.bmp")
  For k = 0 To 3
    Surface1.NewSprite rock, 70 + 50 * k, 90 + 23 * (k Mod 2) ' the surface holds the rocks
  Next
  counter = Surface1.NewSprite(CoinsPicture(), 8, 8)
  counter.Priority = 20
End Sub

Function Summary() As String
  Return "coins collected: " & Str(coins)
End Function
